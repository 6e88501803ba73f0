// The record builders of EFSNet and gift-card history lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/common/conversion/record_fixture.h"

namespace quorlen {
namespace {

using testing::kGiftNumber;
using testing::kVisa;
using testing::RecordLine;
using testing::TRow;

// The scrambled form as hex text. An EFSNet line puts a lower-case e in front of it to tell it
// from a plain number.
const std::string kScrambledVisa = TQVEncrypt::ScrambleRecordHex(kVisa);

// Account, type and expiry vary while date, time, amount and host id stay fixed, so two lines
// differ just in what a test passes. Positions not named hold p and their number, as the 'p9' and
// 'p10' in the expected rows show.
std::string EfsNet(const std::string& account, const std::string& type = "CreditCardCharge",
                   const std::string& month = "07", const std::string& year = "09") {
  return RecordLine(37, {{0, "20050301"}, {1, "143000"}, {2, type}, {3, account}, {4, "1234"}, {7, month},
                         {8, year}, {33, "H33"}});
}

// The defaults give a redemption of 1000 on 1 March 2005 at 14:30. The date can have six digits or
// eight, and a test of time zones or centuries changes it together with the time.
std::string Gift(const std::string& account, const std::string& type = "SV REDEMPTION",
                 const std::string& date = "050301", const std::string& time = "143000") {
  return RecordLine(20, {{1, type}, {6, "H6"}, {8, account}, {10, "1000"}, {13, date}, {14, time}});
}

class EfsNetGiftRecordTest : public testing::RecordTest {
 protected:
  // The line's row stored for good, and whether the line was found stored.
  bool StoreOrFind(testing::TBuilder builder, const std::string& line) {
    bool stored = false;
    const testing::TBuilt built = Build(builder, line, stored);
    // Build makes the statement and its parameters but stores nothing. The row has to be inserted
    // here, or the next line of the same transaction would not be found.
    if (!stored) db_->Exec(built.Sql, built.Params);
    return stored;
  }
};

TEST_F(EfsNetGiftRecordTest, EachKindFillsItsColumnsAndLeavesTheOthersNull) {
  const TRow common = {{"QVVERSION", "'pre-6.0'"}, {"QVRECORDVERSION", "'1'"}};
  // Field numbers and columns do not run in step. In the EFSNet line, fields 0 and 1 become the
  // local time and 28 and 29 the other one, while month 07 and year 09 are joined year first as
  // 0907. The gift line has one date and time, fields 13 and 14, which fill both columns. The
  // prefix enc: marks a value expected to be stored encrypted.
  const std::initializer_list<TKindCase> cases = {
      {"EFSNet", &TTranFileConvert::GetConcordTranTo60DBSQL,
       RecordLine(37, {{0, "20050301"}, {1, "143000"}, {2, "CreditCardCredit"}, {3, "e" + kScrambledVisa},
                       {4, "400"}, {5, "500"}, {6, "600"}, {7, "07"}, {8, "09"}, {15, "1500"}, {16, "ROUTING16"},
                       {17, "CHECK17"}, {18, "MICR18"}, {28, "050302"}, {29, "101500"}, {34, "3400"}, {36, "M"}}),
       {{"QVPROCESSOR", "2"}, {"DATE_TIME_LOCAL", "'2005-03-01 14:30:00'"}, {"TRANTYPE", "4"},
        {"ACCOUNT", std::string("enc:") + kVisa}, {"ACCOUNTX", "'XXXXXXXXXXXX1111'"}, {"ACCOUNTTYPE", "'VIS'"},
        {"AMT", "400"}, {"SALESTAXAMT", "500"}, {"CASHBACKAMT", "600"}, {"EXPYYMM", "'0907'"},
        {"TERMINALID", "'p9'"}, {"RECEIPTNO", "'p10'"}, {"CLERK", "'p11'"}, {"CURRENCY", "'p12'"},
        {"CLIENTIPADDRESS", "'p13'"}, {"ORIGHOSTTRANSID", "'p14'"}, {"ORIGAMT", "1500"},
        {"CHECK_ROUTINGDATA", "enc:ROUTING16"}, {"CHECK_CHECKNO", "enc:CHECK17"}, {"CHECK_MICR", "enc:MICR18"},
        {"RECEIPTNO_RAW", "'p19'"}, {"CLERK_RAW", "'p20'"}, {"REGISTER_RAW", "'p21'"}, {"RESULTCODE", "'p24'"},
        {"DESCRIPTION", "'p25'"}, {"DATE_TIME", "'2005-03-02 10:15:00'"}, {"AVSRESULT", "'p31'"},
        {"CVVRESULT", "'p32'"}, {"HOSTTRANSID", "'p33'"}, {"GIFT_BALANCEAMT", "3400"}, {"ACCOUNTENTRY", "'K'"}}},
      {"gift card", &TTranFileConvert::GetFennickGiftTo60DBSQL,
       RecordLine(20, {{1, "SV ACTIVATION"}, {2, "SWIPED"}, {8, kGiftNumber}, {10, "1000"}, {11, "1100"},
                       {12, "1200"}, {13, "050301"}, {14, "143000"}}),
       {{"QVPROCESSOR", "3"}, {"TRANTYPE", "401"}, {"ACCOUNTENTRY", "'S'"}, {"RESULTCODE", "'p3'"},
        {"BATCHNO", "'p4'"}, {"ITEMNO", "'p5'"}, {"HOSTTRANSID", "'p6'"}, {"ACCOUNT", std::string("enc:") + kGiftNumber},
        {"ACCOUNTX", "'XXXXXXXXXXXX2222'"}, {"ACCOUNTTYPE", "'GFT'"}, {"AMT", "1000"},
        {"GIFT_PREVBALANCEAMT", "1100"}, {"GIFT_BALANCEAMT", "1200"}, {"DATE_TIME", "'2005-03-01 14:30:00'"},
        {"DATE_TIME_LOCAL", "'2005-03-01 14:30:00'"}, {"REGISTER", "'p15'"}, {"CLERK", "'p16'"},
        {"CLERK_RAW", "'p17'"}, {"RECEIPTNO_RAW", "'p18'"}, {"REGISTER_RAW", "'p19'"}}},
  };
  ExpectKindRows(common, cases);
  EXPECT_TRUE(convert_->Errors.empty());
}

TEST_F(EfsNetGiftRecordTest, EfsNetAccountsExpiriesAndTypes) {
  // Just the lower-case e announces a scrambled account. E1234567 is kept whole, and its eight
  // characters are masked as four X and 4567. A number that arrives masked gives no card type,
  // hence 999. An empty field is read as one space, so an empty month and year join to two spaces.
  ExpectLineColumns(&TTranFileConvert::GetConcordTranTo60DBSQL, {
      {"scrambled", EfsNet("e" + kScrambledVisa),
       {{"ACCOUNT", std::string("enc:") + kVisa}, {"ACCOUNTX", "'XXXXXXXXXXXX1111'"}, {"ACCOUNTTYPE", "'VIS'"}}},
      {"plain", EfsNet(kVisa),
       {{"ACCOUNT", std::string("enc:") + kVisa}, {"ACCOUNTX", "'XXXXXXXXXXXX1111'"}, {"ACCOUNTTYPE", "'VIS'"}}},
      {"upper-case E is plain", EfsNet("E1234567"),
       {{"ACCOUNT", "enc:E1234567"}, {"ACCOUNTX", "'XXXX4567'"}, {"ACCOUNTTYPE", "'999'"}}},
      {"masked", EfsNet("XXXXXXXXXXXX1111"), {{"ACCOUNTX", "'XXXXXXXXXXXX1111'"}, {"ACCOUNTTYPE", "'999'"}}},
      {"empty account", EfsNet(""), {{"ACCOUNT", "''"}, {"ACCOUNTX", "' '"}, {"ACCOUNTTYPE", "'999'"}}},
      {"expiry", EfsNet(kVisa, "CreditCardCharge", "07", "09"), {{"EXPYYMM", "'0907'"}}},
      {"empty expiry", EfsNet(kVisa, "CreditCardCharge", "", ""), {{"EXPYYMM", "'  '"}}},
      {"capture", EfsNet(kVisa, "CreditCardCapture"), {{"TRANTYPE", "999"}}},
      // The type table of the transaction store gives 405 here.
      {"gift credit", EfsNet(kVisa, "GiftCardCredit"), {{"TRANTYPE", "405"}}},
      {"time-out reversal", EfsNet(kVisa, "TimeOutReversal"), {{"TRANTYPE", "303"}}},
  });
  EXPECT_TRUE(convert_->Errors.empty());

  // The same transaction from a scrambled and from a plain line is one row.
  EXPECT_FALSE(StoreOrFind(&TTranFileConvert::GetConcordTranTo60DBSQL, EfsNet("e" + kScrambledVisa)));
  EXPECT_TRUE(StoreOrFind(&TTranFileConvert::GetConcordTranTo60DBSQL, EfsNet(kVisa)));
  // Account, amount and time equal those of the stored row, so the type alone makes this another
  // transaction.
  EXPECT_FALSE(StoreOrFind(&TTranFileConvert::GetConcordTranTo60DBSQL, EfsNet(kVisa, "CreditCardCredit")));
}

TEST_F(EfsNetGiftRecordTest, GiftCardsAccountsTypesAndLocalTimes) {
  const std::string encrypted = TQVEncrypt(testing::kServiceKey).EncryptString(kGiftNumber);
  // The builder tries to decrypt the card number first, so the encrypted and the plain form give
  // the same two columns. Card type and processor come from the kind of line and not from the
  // number: a Visa number still gives GFT and 3.
  ExpectLineColumns(&TTranFileConvert::GetFennickGiftTo60DBSQL, {
      {"plain", Gift(kGiftNumber),
       {{"ACCOUNT", std::string("enc:") + kGiftNumber}, {"ACCOUNTX", "'XXXXXXXXXXXX2222'"}, {"ACCOUNTTYPE", "'GFT'"},
        {"QVPROCESSOR", "3"}, {"TRANTYPE", "402"}}},
      {"FennickCom's record file", Gift(encrypted),
       {{"ACCOUNT", std::string("enc:") + kGiftNumber}, {"ACCOUNTX", "'XXXXXXXXXXXX2222'"}}},
      {"a credit card number", Gift(kVisa), {{"ACCOUNTTYPE", "'GFT'"}, {"QVPROCESSOR", "3"}}},
      {"empty card number", Gift(""), {{"ACCOUNT", "''"}, {"ACCOUNTX", "' '"}, {"ACCOUNTTYPE", "'GFT'"}}},
      // Text that does not decrypt is taken as written.
      {"not encrypted", Gift("ABCD1234"), {{"ACCOUNT", "enc:ABCD1234"}, {"ACCOUNTX", "'XXXX1234'"}}},
      {"loyalty operation", Gift(kGiftNumber, "LOYALTY REDEMPTION"), {{"TRANTYPE", "999"}}},
  });

  // 23:30 on 31 December in Eastern time, in a store one hour behind and one ahead.
  struct Zone {
    const char* zone;
    const char* local;
  };
  // In these zone texts a positive number means hours behind UTC. 23:30 Eastern standard time is
  // 04:30 UTC on 1 January, which is 22:30 on 31 December at six hours behind and 00:30 on 1
  // January at four. The date has to move along with the hour, here even into the next year.
  for (const Zone& z : {Zone{"CST6CDT,M3.2.0,M11.1.0", "'2005-12-31 22:30:00'"},
                        Zone{"AST4", "'2006-01-01 00:30:00'"}}) {
    // Set before the row is built, because the builder works the local time out while it runs.
    testing::ScopedTimeZone zone(z.zone);
    ExpectColumns(Row(&TTranFileConvert::GetFennickGiftTo60DBSQL, Gift(kGiftNumber, "SV REDEMPTION", "051231", "233000")),
                  {{"DATE_TIME", "'2005-12-31 23:30:00'"}, {"DATE_TIME_LOCAL", z.local}}, z.zone);
  }
  EXPECT_TRUE(convert_->Errors.empty());

  // A line as FennickCom wrote it and the same line from a history file.
  EXPECT_FALSE(StoreOrFind(&TTranFileConvert::GetFennickGiftTo60DBSQL, Gift(encrypted)));
  EXPECT_TRUE(StoreOrFind(&TTranFileConvert::GetFennickGiftTo60DBSQL, Gift(kGiftNumber)));
  texts_.push_back(encrypted);
}

TEST_F(EfsNetGiftRecordTest, BothDatesOfARowAreOfOneCentury) {
  // A history file holds no future date: a two-digit year after this year's
  // is of the century before, in both columns.
  SetFixedLocalTimeForTesting({2026, 6, 15, 12, 0, 0, 0});
  struct Case {
    const char* date;
    const char* day;
  };
  // Only the year is compared: 261231 lies after the fixed day but stays in 2026, while 270101
  // goes back to 1927. A date of eight digits keeps its written century, so 2099 is left as it is.
  for (const Case& c : {Case{"990615", "1999-06-15"}, Case{"270101", "1927-01-01"}, Case{"261231", "2026-12-31"},
                        Case{"260615", "2026-06-15"}, Case{"000101", "2000-01-01"}, Case{"20990615", "2099-06-15"}}) {
    // One text serves both columns because the store's zone is Eastern time here, which leaves the
    // hour unchanged.
    const std::string when = std::string("'") + c.day + " 12:00:00'";
    ExpectColumns(Row(&TTranFileConvert::GetFennickGiftTo60DBSQL, Gift(kGiftNumber, "SV REDEMPTION", c.date, "120000")),
                  {{"DATE_TIME", when}, {"DATE_TIME_LOCAL", when}}, c.date);
  }
  // The fixed clock would otherwise carry over into later tests. A failed EXPECT does not leave
  // the function, so this line is still reached.
  ResetClockForTesting();
  EXPECT_TRUE(convert_->Errors.empty());
}

TEST_F(EfsNetGiftRecordTest, AnUnreadableGiftDateIsLoggedAndLeavesTheLocalTimeBlank) {
  // Four digits give no date. DATE_TIME keeps its two dashes and the time, whereas the local
  // column needs a real date to convert and becomes a single space.
  ExpectColumns(Row(&TTranFileConvert::GetFennickGiftTo60DBSQL, Gift(kGiftNumber, "SV REDEMPTION", "0512", "233000")),
                {{"DATE_TIME", "'-- 23:30:00'"}, {"DATE_TIME_LOCAL", "' '"}}, "unreadable date");
  // The local date and the local time are worked out in two steps, and each logs its own message
  // for the one bad field.
  EXPECT_EQ(convert_->Errors, (std::vector<std::string>{"GetLocalDate:  ' 23:30:00' is not a valid date and time",
                                                        "GetLocalTime:  ' 23:30:00' is not a valid date and time"}));
}

}  // namespace
}  // namespace quorlen
