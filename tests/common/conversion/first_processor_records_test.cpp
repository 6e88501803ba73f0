// The record builders of the first processor's credit, debit and
// administrative history lines, and the frame that all five builders share.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/common/conversion/record_fixture.h"

namespace quorlen {
namespace {

using testing::kVisa;
using testing::RecordLine;
using testing::TRow;

// Credit and debit lines carry this form without the leading e that an EFSNet account needs.
const std::string kScrambledVisa = TQVEncrypt::ScrambleRecordHex(kVisa);
// Twelve X and the last four digits. These lines bring the masked number in a field of its own.
const std::string kMaskedVisa = "XXXXXXXXXXXX1111";

// A credit line of the "3.1" layout with the given fields changed.
std::string Credit(std::initializer_list<std::pair<int, std::string>> changed = {}) {
  std::vector<std::string> fields =
      testing::Fields(40, {{0, " 3.1 "}, {1, "CC Purchase"}, {2, "SWIPED"}, {3, kScrambledVisa}, {9, "050301"},
                           {10, "143000"}, {13, "1234"}, {36, kMaskedVisa}, {37, "VISA"}, {38, "20050301"},
                           {39, "143000"}});
  // Replaces fields before the line is joined. Positions must lie within 0 to 39, as the vector is
  // indexed without a check.
  for (const auto& [position, value] : changed) fields[static_cast<std::size_t>(position)] = value;
  return testing::Line(fields);
}

// The debit layout has no entry mode field, so the account moves up to field 2, the date and time
// to 8 and 9, and the amount to 11. Positions for changed must lie within 0 to 25.
std::string Debit(std::initializer_list<std::pair<int, std::string>> changed = {}) {
  std::vector<std::string> fields =
      testing::Fields(26, {{0, " 3.1 "}, {1, "DB Purchase"}, {2, kScrambledVisa}, {8, "050301"}, {9, "143000"},
                           {11, "1234"}, {22, kMaskedVisa}, {23, "Debit"}, {24, "20050301"}, {25, "143000"}});
  for (const auto& [position, value] : changed) fields[static_cast<std::size_t>(position)] = value;
  return testing::Line(fields);
}

class FirstProcessorRecordTest : public testing::RecordTest {};

TEST_F(FirstProcessorRecordTest, EachKindFillsItsColumnsAndLeavesTheOthersNull) {
  // QVRECORDVERSION is not among the common values, because a credit line gives 2 and the other
  // two kinds give 1.
  const TRow common = {{"QVPROCESSOR", "1"}, {"QVVERSION", "'pre-6.0'"}};
  // The credit and debit lines bring their own local date and time, 15:30, in their last two
  // fields, an hour away from the 14:30 of DATE_TIME, so a mix-up of the pairs would show. The
  // administrative line has one pair, and its 14:30 Eastern becomes 13:30 in the zone set below.
  // The credit and debit values would be 13:30 too if they were worked out instead of read.
  const std::initializer_list<TKindCase> cases = {
      {"credit", &TTranFileConvert::GetTWLTranTo60DBSQL,
       RecordLine(40, {{0, " 3.1 "}, {1, "CC Return"}, {2, "KEYED"}, {3, kScrambledVisa}, {8, "800"},
                       {9, "050301"}, {10, "143000"}, {13, "1300"}, {14, "1400"}, {15, ""}, {17, "CUSTOMER17"},
                       {36, kMaskedVisa}, {37, "VISA"}, {38, "20050301"}, {39, "153000"}}),
       {{"QVRECORDVERSION", "'2'"}, {"TRANTYPE", "4"}, {"ACCOUNTENTRY", "'K'"}, {"ACCOUNT", std::string("enc:") + kVisa},
        {"EXPYYMM", "'p4'"}, {"DESCRIPTION", "'p5'"}, {"ITEMNO", "'p6'"}, {"BATCHNO", "'p7'"}, {"BATCHAMT", "800"},
        {"DATE_TIME", "'2005-03-01 14:30:00'"}, {"RESULTCODE", "'p11'"}, {"APPROVALCODE", "'p12'"},
        {"AMT", "1300"}, {"AMT2", "1400"}, {"RECEIPTNO", "'p16'"}, {"CHECK_CUSTOMERID", "enc:CUSTOMER17"},
        {"CHECK_STATECODE", "'p18'"}, {"CLERK", "'p20'"}, {"AUTHCHAR", "'p21'"}, {"AUTHTRANSID", "'p22'"},
        {"AVSRESULT", "'p23'"}, {"CVVRESULT", "'p24'"}, {"CLERK_RAW", "'p25'"}, {"RECEIPTNO_RAW", "'p26'"},
        {"REGISTER_RAW", "'p27'"}, {"POSENTRYMODE", "'p28'"}, {"MARKETDATA", "'p29'"}, {"MERCHANTTYPE", "'p30'"},
        {"MERCHANTID", "'p31'"}, {"BANKID", "'p32'"}, {"ACQUIRERREFDATA", "'p34'"},
        {"ACCOUNTX", "'XXXXXXXXXXXX1111'"}, {"ACCOUNTTYPE", "'VIS'"},
        {"DATE_TIME_LOCAL", "'2005-03-01 15:30:00'"}}},
      {"debit", &TTranFileConvert::GetTWLDebitTo60DBSQL,
       RecordLine(26, {{0, " 3.1 "}, {1, "DB Return"}, {2, kScrambledVisa}, {7, "700"}, {8, "050301"},
                       {9, "143000"}, {11, "1100"}, {15, ""}, {22, kMaskedVisa}, {23, "Debit"}, {24, "20050301"},
                       {25, "153000"}}),
       {{"QVRECORDVERSION", "'1'"}, {"TRANTYPE", "101"}, {"ACCOUNT", std::string("enc:") + kVisa},
        {"ACCOUNTENTRY", "'S'"}, {"EXPYYMM", "'p3'"}, {"DESCRIPTION", "'p4'"}, {"ITEMNO", "'p5'"},
        {"BATCHNO", "'p6'"}, {"BATCHAMT", "700"}, {"DATE_TIME", "'2005-03-01 14:30:00'"},
        {"RESULTCODE", "'p10'"}, {"AMT", "1100"}, {"DEBIT_ACCOUNTTYPE", "'p12'"}, {"DEBIT_REFERENCENO", "'p13'"},
        {"DEBIT_TRACENO", "'p14'"}, {"CLERK", "'p16'"}, {"CLERK_RAW", "'p17'"}, {"RECEIPTNO_RAW", "'p18'"},
        {"REGISTER_RAW", "'p19'"}, {"MERCHANTID", "'p20'"}, {"BANKID", "'p21'"},
        {"ACCOUNTX", "'XXXXXXXXXXXX1111'"}, {"ACCOUNTTYPE", "'DBT'"},
        {"DATE_TIME_LOCAL", "'2005-03-01 15:30:00'"}}},
      {"administrative", &TTranFileConvert::GetTWLAdminTo60DBSQL,
       RecordLine(23, {{0, "Totals Review"}, {2, "050301"}, {3, "143000"}, {6, "6"}, {7, "700"}, {8, "8"},
                       {9, "900"}, {10, "10"}, {11, "1100"}, {12, "12"}, {13, "1300"}, {14, "14"}, {15, "1500"}}),
       {{"QVRECORDVERSION", "'1'"}, {"TRANTYPE", "300"}, {"RESULTCODE", "'p1'"},
        {"DATE_TIME", "'2005-03-01 14:30:00'"}, {"DATE_TIME_LOCAL", "'2005-03-01 13:30:00'"},
        {"DESCRIPTION", "'p4'"}, {"BATCHNO", "'p5'"}, {"SETTLE_BATCHCNT", "6"}, {"BATCHAMT", "700"},
        {"SETTLE_CCPURCHASECNT", "8"}, {"SETTLE_CCPURCHASEAMT", "900"}, {"SETTLE_CCRETURNCNT", "10"},
        {"SETTLE_CCRETURNAMT", "1100"}, {"SETTLE_DBPURCHASECNT", "12"}, {"SETTLE_DBPURCHASEAMT", "1300"},
        {"SETTLE_DBRETURNCNT", "14"}, {"SETTLE_DBRETURNAMT", "1500"}, {"CLERK", "'p19'"}, {"CLERK_RAW", "'p20'"},
        {"RECEIPTNO_RAW", "'p21'"}, {"REGISTER_RAW", "'p22'"}}},
  };
  // The store one hour behind Eastern time: only the administrative line
  // works its local time out while it is imported.
  testing::ScopedTimeZone central("CST6CDT,M3.2.0,M11.1.0");
  ExpectKindRows(common, cases);
  EXPECT_TRUE(convert_->Errors.empty());
}

TEST_F(FirstProcessorRecordTest, CreditFieldsBecomeTheirColumnValues) {
  // A C at the end makes an amount negative: 1234C gives -1234. Card names match by exact case, so
  // Visa gives 999 where VISA gives VIS. A date must have six or eight digits, or just its dashes
  // remain, and a time of four digits leaves the seconds empty, as in 15:30:. In the short line
  // the fields past its end are empty texts, so RESULTCODE is '' there, while a blank field within
  // a line gives ' '.
  ExpectLineColumns(&TTranFileConvert::GetTWLTranTo60DBSQL, {
      {"purchase", Credit(), {{"TRANTYPE", "1"}, {"ACCOUNTENTRY", "'S'"}, {"AMT", "1234"}, {"QVRECORDVERSION", "'2'"}}},
      {"credit amount", Credit({{13, "1234C"}}), {{"AMT", "-1234"}}},
      {"unknown type", Credit({{1, "CC Something"}}), {{"TRANTYPE", "999"}}},
      {"KEYED", Credit({{2, "KEYED"}}), {{"ACCOUNTENTRY", "'K'"}}},
      {"2", Credit({{2, "2"}}), {{"ACCOUNTENTRY", "'K'"}}},
      {"M", Credit({{2, "M"}}), {{"ACCOUNTENTRY", "'K'"}}},
      {"swiped", Credit({{2, "swiped"}}), {{"ACCOUNTENTRY", "'S'"}}},
      {"1", Credit({{2, "1"}}), {{"ACCOUNTENTRY", "'S'"}}},
      {"S", Credit({{2, "S"}}), {{"ACCOUNTENTRY", "'S'"}}},
      {"blank entry", Credit({{2, ""}}), {{"ACCOUNTENTRY", "'9'"}}},
      {"card Unknown", Credit({{37, "Unknown"}}), {{"ACCOUNTTYPE", "'999'"}}},
      {"blank card", Credit({{37, ""}}), {{"ACCOUNTTYPE", "'999'"}}},
      {"card Visa", Credit({{37, "Visa"}}), {{"ACCOUNTTYPE", "'999'"}}},
      {"six-digit date", Credit({{9, "050301"}}), {{"DATE_TIME", "'2005-03-01 14:30:00'"}}},
      {"eight-digit date", Credit({{9, "20050301"}}), {{"DATE_TIME", "'2005-03-01 14:30:00'"}}},
      {"four-digit date", Credit({{9, "0503"}}), {{"DATE_TIME", "'-- 14:30:00'"}}},
      {"four-digit time", Credit({{10, "1530"}}), {{"DATE_TIME", "'2005-03-01 15:30:'"}}},
      {"quote", Credit({{20, "O'Neil"}}), {{"CLERK", "'O''Neil'"}}},
      {"blank text", Credit({{5, ""}}), {{"DESCRIPTION", "' '"}}},
      {"blank amount", Credit({{13, ""}}), {{"AMT", "0"}}},
      {"blank account", Credit({{3, ""}}), {{"ACCOUNT", "''"}}},
      {"blank check id", Credit({{17, ""}}), {{"CHECK_CUSTOMERID", "''"}}},
      {"short line", " 3.1 ",
       {{"TRANTYPE", "999"}, {"ACCOUNT", "''"}, {"ACCOUNTENTRY", "'9'"}, {"RESULTCODE", "''"}, {"AMT", "0"},
        {"BATCHAMT", "0"}, {"ACCOUNTX", "''"}, {"ACCOUNTTYPE", "'999'"}, {"DATE_TIME", "' '"},
        {"DATE_TIME_LOCAL", "' '"}, {"CHECK_CUSTOMERID", "''"}, {"QVRECORDVERSION", "'2'"}}},
  });
  // Unknown types, odd dates and missing fields get their substitute values without a message.
  // Nothing has to be converted to another zone here, unlike in the gift lines, where an
  // unreadable date is logged.
  EXPECT_TRUE(convert_->Errors.empty());
}

TEST_F(FirstProcessorRecordTest, DebitAndAdministrativeLinesTakeTheirFixedAndMissingValues) {
  // Field 2 holds the account of a debit line, so even KEYED in it says nothing about the entry.
  // The mode is S whatever stands there.
  for (const char* entry : {"KEYED", "", "4111"}) {
    ExpectColumns(Row(&TTranFileConvert::GetTWLDebitTo60DBSQL, Debit({{2, entry}})),
                  {{"ACCOUNTENTRY", "'S'"}, {"QVRECORDVERSION", "'1'"}}, entry);
  }
  // A count of a blank field is 0; beyond the end of a short line NULL,
  // while a missing amount is 0.
  ExpectColumns(Row(&TTranFileConvert::GetTWLAdminTo60DBSQL, RecordLine(8, {{0, "Balance Tran"}, {2, "050301"}, {3, "143000"}, {6, ""}})),
                {{"TRANTYPE", "302"}, {"SETTLE_BATCHCNT", "0"}, {"BATCHAMT", "0"}, {"SETTLE_CCPURCHASECNT", "NULL"},
                 {"SETTLE_CCPURCHASEAMT", "0"}, {"SETTLE_DBRETURNCNT", "NULL"}, {"CLERK", "''"}, {"AMT", "NULL"}},
                "short administrative line");
  EXPECT_TRUE(convert_->Errors.empty());
}

TEST_F(FirstProcessorRecordTest, EveryCallTakesAnIdAndARowOfTheOpenTransactionIsFound) {
  const std::string line = Credit();
  db_->Exec("begin");
  // Starts as true, so the first check shows that the builder itself sets the flag to false when
  // it finds no row.
  bool stored = true;
  const testing::TBuilt first = Build(&TTranFileConvert::GetTWLTranTo60DBSQL, line, stored);
  EXPECT_FALSE(stored);
  // The first statement has been built but not run, so the same line is still not found, and it
  // gets the next id.
  const testing::TBuilt second = Build(&TTranFileConvert::GetTWLTranTo60DBSQL, line, stored);
  EXPECT_FALSE(stored);
  // The id goes in as the first bound parameter, which is why Params[0] holds it below.
  EXPECT_EQ(first.Sql.find(" values(?,") != std::string::npos, true) << first.Sql;
  ASSERT_FALSE(first.Params.empty());
  ASSERT_FALSE(second.Params.empty());
  EXPECT_EQ(first.Params[0].Integer(), 10000000);
  EXPECT_EQ(second.Params[0].Integer(), 10000001);
  db_->Exec(first.Sql, first.Params);
  // With the row inserted, the same line is found although the transaction is still open.
  Call(&TTranFileConvert::GetTWLTranTo60DBSQL, line, stored);
  EXPECT_TRUE(stored);
  // The third call used up an id too, even though it found its row stored: three calls move the
  // counter from 10000000 to 10000003.
  EXPECT_EQ(convert_->NextTransactionId, TTranFileConvert::FirstTransactionId + 3);
  // Takes the credit row away again, so the administrative part begins without it.
  db_->Rollback();

  // An administrative line is found by its local date and time.
  db_->Exec("begin");
  const std::string admin = RecordLine(23, {{0, "Balance Tran"}, {2, "050301"}, {3, "143000"}});
  const testing::TBuilt adminRow = Build(&TTranFileConvert::GetTWLAdminTo60DBSQL, admin, stored);
  db_->Exec(adminRow.Sql, adminRow.Params);
  // The flag still holds the answer of the Build before the insert. The call after it asks again
  // and finds the row.
  EXPECT_FALSE(stored);
  Call(&TTranFileConvert::GetTWLAdminTo60DBSQL, admin, stored);
  EXPECT_TRUE(stored);
  db_->Rollback();
  EXPECT_TRUE(convert_->Errors.empty());
}

TEST_F(FirstProcessorRecordTest, ABuilderThatFailsLogsKeepsTheFlagAndUsesUpItsId) {
  struct Case {
    const char* name;
    testing::TBuilder builder;
    std::string line;
    bool failingEncryption;
    std::string error;
  };
  // The cases stop at different points of a record. In the check value case the account is blank,
  // and a blank account is not encrypted, so the refusal first strikes at field 17. The last case
  // leaves encryption working: the upper-case E makes the account plain text, and its first two
  // characters, E4, are not a number.
  const Case cases[] = {
      {"credit account", &TTranFileConvert::GetTWLTranTo60DBSQL, Credit(), true,
       "GetTWLTranTo60DBSQL:  Cannot encrypt the card number"},
      {"check value", &TTranFileConvert::GetTWLTranTo60DBSQL, Credit({{3, ""}, {17, "CUSTOMER"}}), true,
       "GetTWLTranTo60DBSQL:  Cannot encrypt CHECK_CUSTOMERID"},
      {"debit account", &TTranFileConvert::GetTWLDebitTo60DBSQL, Debit(), true,
       "GetTWLDebitTo60DBSQL:  Cannot encrypt the card number"},
      {"EFSNet plain account", &TTranFileConvert::GetConcordTranTo60DBSQL,
       RecordLine(37, {{2, "CreditCardCharge"}, {3, kVisa}}), true,
       "GetConcordTranTo60DBSQL:  Cannot encrypt the card number"},
      {"EFSNet scrambled account", &TTranFileConvert::GetConcordTranTo60DBSQL,
       RecordLine(37, {{2, "CreditCardCharge"}, {3, "e" + kScrambledVisa}}), true,
       "GetConcordTranTo60DBSQL:  Cannot encrypt the card number"},
      {"gift account", &TTranFileConvert::GetFennickGiftTo60DBSQL,
       RecordLine(20, {{1, "SV REDEMPTION"}, {8, testing::kGiftNumber}}), true,
       "GetFennickGiftTo60DBSQL:  Cannot encrypt the card number"},
      // The card test reads an account's leading characters as digits.
      {"card test", &TTranFileConvert::GetConcordTranTo60DBSQL,
       RecordLine(37, {{2, "CreditCardCharge"}, {3, std::string("E") + kVisa}}), false,
       "GetConcordTranTo60DBSQL:  'E4' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    // A new converter for each case, because Errors gathers messages and is compared as a whole at
    // the end.
    TTranFileConvert convert;
    // Returning false reports a failed encryption, which the builder turns into its logged
    // message.
    if (c.failingEncryption) convert.EncryptCardData = [](const std::string&, std::string&) { return false; };
    // Both start values are needed: with one alone, a builder that sets the flag to that value
    // could not be told from one that leaves it as it was.
    for (const bool before : {false, true}) {
      const int id = convert.NextTransactionId;
      std::vector<std::string> fields;
      convert.RecordFields(c.line, fields);
      bool stored = before;
      std::string sql;
      TQVParams params;
      // Calls the builder through its member pointer on this case's own converter, since the
      // replaced encryption belongs to that object and not to the fixture's.
      const std::string returned = ((convert).*(c.builder))(fields, stored, sql, params, *db_);
      Keep({sql, params});
      EXPECT_EQ(returned, sql) << c.name;
      EXPECT_EQ(stored, before) << c.name;
      // The id is taken before the fields are worked on and is not given back, so a failure leaves
      // a gap in the ids instead of using one twice.
      EXPECT_EQ(convert.NextTransactionId, id + 1) << c.name;
      EXPECT_EQ(sql.rfind("insert into QVTRANSACTION(QVID,", 0), 0u) << sql;
      // The returned text is an insert cut short, with no closing bracket. A caller must look at
      // Errors and not run it.
      EXPECT_NE(sql.back(), ')') << c.name << ": the statement stops where the builder failed";
    }
    // The same message twice, once for each start value of the flag.
    EXPECT_EQ(convert.Errors, (std::vector<std::string>{c.error, c.error})) << c.name;
    texts_.insert(texts_.end(), convert.Errors.begin(), convert.Errors.end());
  }
}

TEST_F(FirstProcessorRecordTest, TheFieldListIsTrimmedAndPaddedAndEveryRuleNamesAColumn) {
  std::vector<std::string> fields;
  // Three parts come from this line. The empty one between the commas becomes a single space,
  // while positions 3 to 49 are filled up with empty texts. That difference lets a builder tell a
  // blank field from one beyond the end of the line, and the fixed length lets it read high
  // positions of a short line.
  convert_->RecordFields(" a ,, b", fields);
  ASSERT_EQ(fields.size(), 50u);
  EXPECT_EQ(fields[0], "a");
  EXPECT_EQ(fields[1], " ");
  EXPECT_EQ(fields[2], "b");
  EXPECT_EQ(fields[3], "");
  EXPECT_EQ(fields[49], "");

  for (const TRecordLayout* layout :
       {&kCreditLayout, &kDebitLayout, &kAdministrativeLayout, &kEfsNetLayout, &kGiftCardLayout}) {
    std::set<std::string> named;
    for (const TColumnRule& rule : layout->Rules) {
      // insert reports false for a name that is already in the set, so a column filled by two
      // rules of one layout fails here.
      EXPECT_TRUE(named.insert(rule.Column).second) << layout->Builder << " " << rule.Column;
      bool known = false;
      // The names are character pointers, so strcmp is needed to compare the texts and not the
      // addresses. Once a match is found, the remaining names are passed over without a
      // comparison.
      for (const char* column : kRecordColumns) known = known || std::strcmp(column, rule.Column) == 0;
      EXPECT_TRUE(known) << layout->Builder << " " << rule.Column;
    }
  }
}

}  // namespace
}  // namespace quorlen
