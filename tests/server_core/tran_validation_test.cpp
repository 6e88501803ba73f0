/*
 * Drives the validation of a request record, from the general checks on processor and merchant to
 * the fields that each transaction type needs. Good supplies a passing set of fields for a type,
 * With changes a few of them, Record turns the result into a request, and Validate is judged by
 * its return value, the error text, the RESULT_ fields and the traces. Settings are saved to disk
 * first, since Validate picks the processor, merchants and check service from there. The fixture
 * fixes the clock, so expiry results do not depend on the day of the run. The trace sink and the
 * validation hook are shared by the whole process and are cleared after each test.
 */
#include "server/core/tran_validation.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/settings/concord_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/system/transact_log.h"
#include "platform/settings_pass.h"
#include "common/settings/vskkdr_ini.h"
#include "server/core/qv_tran.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using Fields = std::map<std::string, std::string>;

// Both card numbers satisfy the Luhn checksum; the tests end kCard in 2 instead of 1 to break it.
// The gift numbers do not satisfy it and still pass, so gift accounts are not held to that rule.
constexpr const char* kCard = "4111111111111111";
constexpr const char* kOtherCard = "5500000000000004";
constexpr const char* kGiftCard = "6000000000000001";
constexpr const char* kGiftCard2 = "6000000000000027";
// Track 2 of kCard, expiry December 2028, with its sentinels.
constexpr const char* kTrack2Swipe = ";4111111111111111=28121010000000000000?";

class ValidationTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    // The expiry cases lean on this date: 2605 has expired and 2606 is still good.
    testing::FixClock(2026, 6, 15);
    SetTraceSink([this](bool, const std::string& text) { traces_.push_back(text); });
  }
  void TearDown() override {
    SetTraceSink({});
    // A hook left in place would throw inside the next test that validates a record.
    SetValidationHookForTesting({});
    testing::TempRootTest::TearDown();
  }

  // Loads the file, changes the selector and saves, so merchants entered earlier stay. The tests
  // use 0 for the first processor and 1 for the one that works from a store list.
  static void SetProcessor(unsigned char selector) {
    TVSKKDRini ini;
    ini.CreditCardProcessor = selector;
    ini.Save();
  }
  // Market comes before folder here, so that the folder can be left out; the settings call below
  // takes them the other way round.
  static void AddMerchant(const std::string& id, const std::string& bank, const std::string& market,
                          const std::string& folder = "") {
    TVSKKDRini ini;
    ASSERT_TRUE(ini.AddMerchant(id, bank, folder, market));
    ini.Save();
  }
  static void SetCheckVerType(int type) {
    TMonitorSetup setup;
    setup.CheckVerType = type;
    setup.Save();
  }
  // Sets the count together with the ids. Entries past the count are not cleared, so the count
  // decides how much of the array is in use.
  static void SetMultiMerchants(const std::vector<std::string>& ids) {
    TMonitorSetup setup;
    setup.MultiMerchantCount = static_cast<int>(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) setup.MultiMerchant[i].MerchantID = ids[i];
    setup.Save();
  }

  // Fills a record by element name, trying the flags first and then the texts. The type and the
  // kind are not in those tables and are set directly.
  static TQVTran Record(int type, const Fields& fields, int kind = rkFile) {
    TQVTran t;
    t.TRANSACTIONTYPE = type;
    t.REQUESTKIND = kind;
    for (const auto& [name, value] : fields) {
      // A flag becomes true for a text that is not empty, whatever it says; an empty text makes it
      // false.
      if (bool* flag = t.FindFlag(name)) {
        *flag = !value.empty();
        continue;
      }
      std::string* field = t.FindText(name);
      // A misspelt field name has to stop the test. If it were skipped, the case would validate an
      // unchanged record and could pass for the wrong reason.
      if (field == nullptr) throw std::logic_error("no field " + name);
      *field = value;
    }
    return t;
  }

  // Compares the whole trace, including a closing blank where the rejected value was empty.
  bool Traced(const std::string& text) const {
    for (const auto& t : traces_)
      if (t == text) return true;
    return false;
  }

  std::vector<std::string> traces_;
};

// A record of each type that passes its checks; the cases below change one
// thing at a time.
Fields Good(int type) {
  switch (type) {
    case ttPurchase:
    case ttVoidSale:
    case ttReturn:
    case ttVoidReturn:
    case ttForce:
    case ttPreAuth:
      // One set serves six types. ORIGINALAPPROVAL is there for the force, which is refused
      // without it unless LOCATEPREAUTH is set.
      return {{"AMOUNT", "5"}, {"ACCOUNT", kCard}, {"EXPIRATION", "2812"}, {"ORIGINALAPPROVAL", "A1"}};
    case ttCheckVerification:
      return {{"AMOUNT", "5"}, {"STATE", "MN"}, {"DLN", "D1234"}, {"DOB", "01011970"}, {"CHECKNO", "101"}};
    case ttCheckMICRVerification:
      return {{"AMOUNT", "5"}, {"CHECKACCOUNTNO", "12345"}, {"CHECKNO", "101"}};
    case ttDebitPurchase:
    case ttDebitReturn:
    case ttDebitVoid:
      // No ACCOUNT is given: the Track 2 swipe is enough for a debit card. An account that is
      // given as well is still checked.
      return {{"AMOUNT", "5"}, {"CASHBACKAMOUNT", "0"}, {"TRACK", kTrack2Swipe},
              {"DEBITPIN", "0123456789ABCDEF"}, {"DEBITKEY", "FFFF0001"}};
    case ttAdjustment:
      return {{"ACCOUNT", kCard}, {"EXPIRATION", "2812"}, {"AMOUNT", "5"}, {"AMOUNT2", "1"}};
    case ttBalanceInquiry:
      // Four pairs of count and amount, then the batch count. Zero is a valid value in each pair,
      // but an empty or non-numeric one is not.
      return {{"SETTLE_CCPURCHASETOTAL", "2"}, {"SETTLE_CCPURCHASEAMOUNT", "10"},
              {"SETTLE_CCRETURNTOTAL", "0"}, {"SETTLE_CCRETURNAMOUNT", "0"},
              {"SETTLE_DBPURCHASETOTAL", "0"}, {"SETTLE_DBPURCHASEAMOUNT", "0"},
              {"SETTLE_DBRETURNTOTAL", "0"}, {"SETTLE_DBRETURNAMOUNT", "0"},
              {"SETTLE_BATCHTOTAL", "2"}};
    case ttReport:
      return {{"REPORTTYPE", "TRANDETAILS"}, {"REPORTSTARTDATE", "06/01/2026"},
              {"REPORTENDDATE", "06/15/2026"}};
    case ttGiftIssue:
    case ttGiftActivate:
    case ttGiftPurchase:
    case ttGiftReturn:
    case ttGiftVoid:
    case ttGiftBalanceInquiry:
    case ttGiftAdjustment:
      return {{"ACCOUNT", kGiftCard}, {"AMOUNT", "5"}, {"RECEIPT", "R100"},
              {"ORIGINALRECEIPT", "R99"}};
    case ttGiftReplace:
    case ttGiftCombine:
      // These two types work on two cards, and each card has its own error text, so both accounts
      // must be present and valid.
      return {{"ACCOUNT", kGiftCard}, {"ACCOUNT_2ND", kGiftCard2}, {"RECEIPT", "R100"}};
    case ttGiftMultiIssue:
      // Here one starting card stands for the whole issue. When ACCOUNT holds a list parted by
      // semicolons, each entry is checked in turn, and an empty entry after a closing semicolon is
      // refused.
      return {{"ACCOUNT", kGiftCard}, {"GIFTMULTIRANGE", "C"}, {"GIFTGROUPCOUNT", "1"},
              {"GIFTACCOUNTCOUNT", "3"}, {"GIFTMULTIVALUE", "500"}, {"RECEIPT", "R100"}};
    case ttQVVoid:
      return {{"ACCOUNT", kGiftCard}, {"BATCHNO", "12"}, {"BATCHREFNO", "3"}, {"ITEMNO", "45"},
              {"RECEIPT", "R100"}};
    case ttECheckVerify:
    case ttECheckOverride:
      // The set describes a keyed check, which needs account, routing and check number. With
      // CHECKENTRY S the MICR line is needed instead, and account and routing may be empty.
      return {{"CHECKTYPE", "P"}, {"AMOUNT", "5"}, {"SALEAMOUNT", "5"}, {"CHECKIDTYPE", "N"},
              {"CHECKENTRY", "K"}, {"CHECKACCOUNTNO", "12345"}, {"CHECKROUTINGNO", "091000019"},
              {"CHECKNO", "101"}, {"CHECKMICR", "T091000019T12345O101"}};
    case ttECheckVoid:
      return {{"AMOUNT", "5"}, {"SALEAMOUNT", "5"}, {"CHECKMICR", "T091000019T12345O101"}};
    case ttECheckDeposit:
      return {{"DEPOSIT_AUTHCOUNT", "1"}, {"DEPOSIT_AUTHAMOUNT", "5"}, {"DEPOSIT_VOIDCOUNT", "0"},
              {"DEPOSIT_VOIDAMOUNT", "0"}};
    default:
      // Types without a case above need no fields of their own and pass on an empty record.
      return {};
  }
}

// Works on its own copy of the fields. A change replaces or adds a value but cannot remove one, so
// a missing field is written as an empty text.
Fields With(Fields fields, const Fields& changes) {
  for (const auto& [name, value] : changes) fields[name] = value;
  return fields;
}

// A null trace means that the case makes no demand on the traces, not that there must be none.
struct Case {
  int type;
  Fields changes;
  const char* error;  // "" for a valid record
  const char* trace;  // a trace the failure must leave, or nullptr
};

TEST_F(ValidationTest, EveryTypeCodeHasAPassingRecord) {
  SetProcessor(1);  // the debit void is checked only under EFSNet
  for (int type = 0; type <= 36; ++type) {
    // These codes belong to no known type and are refused, as a later test shows.
    if (type >= 30 && type <= 32) continue;
    TQVTran t = Record(type, Good(type));
    std::string error;
    EXPECT_TRUE(t.Validate(error)) << type << ": " << error;
    EXPECT_EQ(error, "") << type;
  }
}

// Each row takes a passing record, changes as little as the case needs and names the error
// expected. For card types the first failure ends the checks. For electronic checks all of them
// run and the last failure is reported, so a row with a bad CHECKTYPE and an empty CHECKNO reports
// the check number while its trace names the check type. Changing the order of the checks
// therefore changes what a point of sale is told.
TEST_F(ValidationTest, CatalogueUnderTheFirstProcessor) {
  // Expiry is given as year and month: 2605 is May 2026 and has expired by 15 June, while 2606
  // passes. In 2613 the month is 13, and the trace shows it turned round as 1326. Account numbers
  // in gift traces are masked down to the last four digits, so a twenty-digit number shows sixteen
  // X and then 0001. A receipt of seventeen characters is too long.
  const Case cases[] = {
      // Card types, short-circuit
      {ttPurchase, {{"AMOUNT", "0"}}, "Invalid Amount", "ERROR: Invalid amount 0"},
      {ttPurchase, {{"AMOUNT", "1000000"}}, "Amount exceeds maximum allowed amount",
       "ERROR: Amount exceeds maximum allowed amount 1000000.00"},
      {ttPurchase, {{"ACCOUNT", "4111111111111112"}}, "Invalid Credit Card #",
       "ERROR: Invalid credit card #"},
      {ttPurchase, {{"EXPIRATION", "2605"}}, "Invalid Expiration - credit card has expired",
       "ERROR: Invalid expiration: Invalid Expiration - credit card has expired"},
      {ttPurchase, {{"EXPIRATION", "2606"}}, "", nullptr},
      {ttPurchase, {{"TRACK", kTrack2Swipe}, {"ACCOUNT", kOtherCard}, {"REQUESTBASENAME", "req7"}},
       "Non-Matching swipe data", "ERROR: Non-Matching swipe data req7"},
      {ttPurchase, {{"TRACK", kTrack2Swipe}}, "", nullptr},
      {ttVoidSale, {{"AMOUNT", "abc"}}, "Invalid Amount", "ERROR: Invalid amount: abc"},
      {ttVoidSale, {{"EXPIRATION", "2613"}}, "Invalid Expiration", "ERROR: Invalid Expiration 1326"},
      {ttReturn, {{"EXPIRATION", ""}}, "Invalid Expiration", nullptr},
      {ttVoidReturn, {{"AMOUNT", "0"}}, "", nullptr},
      {ttVoidReturn, {{"AMOUNT", "-1"}}, "Invalid Amount", "ERROR: Invalid amount -1"},
      {ttForce, {{"ORIGINALAPPROVAL", ""}}, "Invalid approval number", "ERROR: Invalid approval number"},
      {ttForce, {{"ORIGINALAPPROVAL", ""}, {"LOCATEPREAUTH", "T"}}, "", nullptr},
      {ttPreAuth, {{"AMOUNT", ""}}, "Invalid Amount", nullptr},
      // Checks
      {ttCheckVerification, {{"STATE", "XX"}}, "Invalid state code", "ERROR: Invalid state code XX"},
      {ttCheckVerification, {{"DLN", ""}}, "Invalid Drivers License #", "ERROR: Invalid Drivers License # "},
      {ttCheckVerification, {{"DOB", ""}, {"CHECKNO", ""}}, "", nullptr},  // service 0 needs neither
      {ttCheckMICRVerification, {{"CHECKACCOUNTNO", ""}}, "Invalid Account Number",
       "ERROR: Invalid Account Number "},
      {ttCheckMICRVerification, {{"CHECKNO", ""}}, "Invalid Check Number", "ERROR: Invalid Check Number"},
      // Debit
      {ttDebitPurchase, {{"AMOUNT", "0"}}, "Invalid Purchase Amount", "ERROR: Invalid purchase amount 0"},
      {ttDebitPurchase, {{"CASHBACKAMOUNT", ""}}, "Invalid Cash Back Amount",
       "ERROR: Invalid cash back amount "},
      {ttDebitPurchase, {{"ACCOUNT", "4111111111111112"}}, "Invalid Debit Card #",
       "ERROR: Invalid debit card #"},
      {ttDebitPurchase, {{"TRACK", "%B4111111111111111^DOE/J^2812101?"}},
       "Invalid card swipe - Track 2 is required", "ERROR: Invalid card swipe - Track 2 is required "},
      {ttDebitPurchase, {{"DEBITPIN", ""}}, "Invalid PIN", "ERROR: Invalid PIN "},
      {ttDebitPurchase, {{"DEBITKEY", ""}}, "Invalid Key", "ERROR: Invalid Key "},
      {ttDebitReturn, {{"AMOUNT", "x"}}, "Invalid Amount", "ERROR: Invalid amount x"},
      {ttDebitReturn, {{"DEBITKEY", ""}}, "Invalid Key", nullptr},
      {ttDebitVoid, {}, "Debit Void is not supported by Tarnwell.  Please use Debit Return.", nullptr},
      // Adjustment
      {ttAdjustment, {{"ACCOUNT", "4111111111111112"}}, "Invalid Debit Card #", "ERROR: Invalid debit card #"},
      {ttAdjustment, {{"EXPIRATION", "2605"}}, "Invalid Expiration - credit card has expired",
       "ERROR: Invalid Expiration - credit card has expired"},
      {ttAdjustment, {{"AMOUNT", "0"}}, "", nullptr},
      {ttAdjustment, {{"AMOUNT2", "-1"}}, "Invalid Amount", "ERROR: Invalid amount 2 -1"},
      // Report
      {ttReport, {{"REPORTTYPE", "TOTALS"}}, "Invalid Report Type", "ERROR: Invalid Report Type TOTALS"},
      {ttReport, {{"REPORTSTARTDATE", "13/01/2026"}}, "Invalid Start Date",
       "ERROR: Invalid Start Date 13/01/2026"},
      {ttReport, {{"REPORTENDDATE", "x"}}, "Invalid End Date", "ERROR: Invalid End Date x"},
      {ttReport, {{"REPORTGROUPBY", "CLERK"}}, "", nullptr},
      {ttReport, {{"REPORTGROUPBY", "DATE"}}, "Invalid Group By", "ERROR: Invalid Group By DATE"},
      // Gift
      {ttGiftIssue, {{"ACCOUNT", ""}}, "Invalid Account", "ERROR: Invalid account "},
      {ttGiftIssue, {{"ACCOUNT", "60000000000000000001"}}, "Invalid Account",
       "ERROR: Invalid account XXXXXXXXXXXXXXXX0001"},
      {ttGiftIssue, {{"AMOUNT", "0"}}, "Invalid Amount", nullptr},
      {ttGiftIssue, {{"RECEIPT", "12345678901234567"}}, "Invalid Receipt",
       "ERROR: Invalid receipt 12345678901234567"},
      {ttGiftActivate, {{"RECEIPT", "12345678901234567"}}, "Invalid Receipt", nullptr},
      {ttGiftPurchase, {{"AMOUNT", "-5"}}, "Invalid Amount", nullptr},
      {ttGiftVoid, {{"AMOUNT", "0"}}, "", nullptr},
      {ttGiftVoid, {{"ORIGINALRECEIPT", "12345678901234567"}}, "Invalid Receipt",
       "ERROR: Invalid original receipt 12345678901234567"},
      {ttGiftReturn, {{"ACCOUNT", ""}}, "Invalid Account", nullptr},
      {ttGiftBalanceInquiry, {{"AMOUNT", ""}}, "", nullptr},
      {ttGiftReplace, {{"ACCOUNT", ""}}, "Invalid Account 1", "ERROR: Invalid account 1 "},
      {ttGiftReplace, {{"ACCOUNT_2ND", "60000000000000000002"}}, "Invalid Account 2",
       "ERROR: Invalid account 2 XXXXXXXXXXXXXXXX0002"},
      {ttGiftCombine, {{"ACCOUNT_2ND", ""}}, "Invalid Account 2", nullptr},
      {ttQVVoid, {{"BATCHNO", "ABC"}}, "Invalid Previous Batch Number",
       "ERROR: Invalid previous batch number ABC"},
      {ttQVVoid, {{"BATCHREFNO", "1234567"}}, "Invalid Previous Batch Reference Number",
       "ERROR: Invalid previous batch reference number 1234567"},
      {ttQVVoid, {{"ITEMNO", ""}}, "Invalid Item No", "ERROR: Invalid item no "},
      // Multi-issue: every card of a list is checked
      {ttGiftMultiIssue, {{"GIFTGROUPCOUNT", "-1"}}, "Invalid Range Group Count",
       "ERROR: Invalid range group count -1"},
      {ttGiftMultiIssue, {{"GIFTACCOUNTCOUNT", "x"}}, "Invalid Range Account Card Count",
       "ERROR: Invalid range account count x"},
      {ttGiftMultiIssue, {{"GIFTMULTIRANGE", "r"}}, "Invalid Range Type", "ERROR: Invalid range type r"},
      {ttGiftMultiIssue, {{"ACCOUNT", "6000000000000001;6000000000000027"}, {"GIFTMULTIRANGE", "L"}}, "",
       nullptr},
      {ttGiftMultiIssue, {{"ACCOUNT", "6000000000000001;60000000000000000027"}}, "Invalid Account",
       "ERROR: Invalid account XXXXXXXXXXXXXXXX0027"},
      {ttGiftMultiIssue, {{"ACCOUNT", "6000000000000001;"}}, "Invalid Account", nullptr},
      {ttGiftMultiIssue, {{"ACCOUNT", "6000000000000001;6000000000000027"}, {"RECEIPT", "12345678901234567"}},
       "Invalid Receipt", nullptr},
      // Electronic checks: every check runs, the last failure is reported
      {ttECheckVerify, {{"CHECKTYPE", "X"}, {"CHECKNO", ""}}, "Invalid Check Number",
       "ERROR: Invalid check type X"},
      {ttECheckVerify, {{"CHECKTYPE", "A"}}, "Invalid Check ID Type", "ERROR: Invalid check ID type N"},
      {ttECheckVerify, {{"CHECKTYPE", "A"}, {"CHECKIDTYPE", ""}}, "Invalid Check ID", nullptr},
      {ttECheckVerify, {{"CHECKIDTYPE", "D"}, {"CHECKID", "D1234"}}, "Invalid State", "ERROR: Invalid state "},
      {ttECheckVerify, {{"CHECKIDTYPE", "D"}, {"CHECKID", "D1234"}, {"STATE", "MN"}}, "", nullptr},
      {ttECheckVerify, {{"CHECKIDTYPE", "Q"}, {"CHECKID", "1"}}, "Invalid Check ID Type", nullptr},
      {ttECheckVerify, {{"CHECKENTRY", "S"}, {"CHECKMICR", ""}}, "Invalid MICR", "ERROR: Invalid MICR"},
      {ttECheckVerify, {{"CHECKENTRY", "S"}, {"CHECKACCOUNTNO", ""}, {"CHECKROUTINGNO", ""}}, "", nullptr},
      {ttECheckVerify, {{"CHECKENTRY", "X"}}, "Invalid Check Entry Type", "ERROR: Invalid check entry type X"},
      {ttECheckVerify, {{"CHECKACCOUNTNO", ""}}, "Invalid Check Account Number",
       "ERROR: Invalid check account number"},
      {ttECheckVerify, {{"CHECKROUTINGNO", ""}}, "Invalid Check Routing Number",
       "ERROR: Invalid check routing number"},
      {ttECheckVerify, {{"SALEAMOUNT", "0"}}, "Invalid Sale Amount", "ERROR: Invalid sale amount 0"},
      {ttECheckVoid, {{"CHECKMICR", ""}, {"AMOUNT", "0"}}, "Invalid MICR", "ERROR: Invalid amount 0"},
      {ttECheckOverride, {{"CHECKIDTYPE", "C"}}, "Invalid Check ID", "ERROR: Invalid check ID"},
      {ttECheckDeposit, {{"DEPOSIT_AUTHCOUNT", ""}}, "Invalid Auth Count", "ERROR: Invalid auth count "},
      {ttECheckDeposit, {{"DEPOSIT_AUTHAMOUNT", "-1"}, {"DEPOSIT_VOIDCOUNT", ""}}, "Invalid Void Count",
       "ERROR: Invalid auth amount "},
      {ttECheckDeposit, {{"DEPOSIT_VOIDAMOUNT", "x"}}, "Invalid Void Amount", "ERROR: Invalid void amount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + (c.changes.empty() ? "" : c.changes.begin()->first));
    // Traces pile up in the fixture, so without this a row could pass on a message left by an
    // earlier one.
    traces_.clear();
    TQVTran t = Record(c.type, With(Good(c.type), c.changes));
    // Starts as true so that a failure must be seen to reset it, and a pass to leave it alone.
    t.RESULT_SUCCESS = true;
    // A caller must go by the return value: after a pass the text still holds whatever was there
    // before.
    std::string error = "stale";
    const bool valid = t.Validate(error);
    EXPECT_EQ(valid, std::string(c.error).empty());
    if (valid) {
      EXPECT_EQ(error, "stale");  // a passing record writes no error text
      EXPECT_TRUE(t.RESULT_SUCCESS);
    } else {
      EXPECT_EQ(error, c.error);
      EXPECT_FALSE(t.RESULT_SUCCESS);
      // The reason is written into the record as well as the output text, so both must agree.
      EXPECT_EQ(t.RESULT_DESCRIPTION, c.error);
    }
    if (c.trace != nullptr) {
      EXPECT_TRUE(Traced(c.trace)) << ::testing::PrintToString(traces_);
    }
  }
}

// Validation also rewrites the record: an amount that passes is put back with two decimals, 5 as
// 5.00, so what runs afterwards sees one form.
TEST_F(ValidationTest, ValidAmountsStayInTheirTwoDecimalForm) {
  TQVTran t = Record(ttPurchase, Good(ttPurchase));
  std::string error;
  ASSERT_TRUE(t.Validate(error));
  EXPECT_EQ(t.AMOUNT, "5.00");

  TQVTran balance = Record(ttBalanceInquiry, Good(ttBalanceInquiry));
  ASSERT_TRUE(balance.Validate(error));
  EXPECT_EQ(balance.SETTLE_CCPURCHASEAMOUNT, "10.00");
}

TEST_F(ValidationTest, CheckServicesAskForTheirOwnFields) {
  // The check service decides which fields a licence check needs. The same record without a date
  // of birth passes under service 0, as the catalogue shows.
  SetCheckVerType(5);  // TeleCheck needs the date of birth
  TQVTran t = Record(ttCheckVerification, With(Good(ttCheckVerification), {{"DOB", ""}}));
  std::string error;
  EXPECT_FALSE(t.Validate(error));
  EXPECT_EQ(error, "Invalid Date of Birth");

  SetCheckVerType(8);  // the first processor's service by licence needs the check number
  // A new record, because the one before also lacks its date of birth; only the check number
  // should be in question here.
  t = Record(ttCheckVerification, With(Good(ttCheckVerification), {{"CHECKNO", ""}}));
  EXPECT_FALSE(t.Validate(error));
  EXPECT_EQ(error, "Invalid Check Number");
  EXPECT_TRUE(Traced("ERROR: Invalid Check Number "));
}

TEST_F(ValidationTest, DebitVoidUnderEFSNetSkipsSwipePinAndKey) {
  SetProcessor(1);
  // The record has no track, PIN or key. A debit purchase would be refused for the first of these.
  TQVTran t = Record(ttDebitVoid, {{"AMOUNT", "5"}, {"CASHBACKAMOUNT", "0"}});
  std::string error;
  EXPECT_TRUE(t.Validate(error)) << error;

  // The same record is validated again after the settings change, which shows that the processor
  // is looked up on each call and not kept in the record.
  SetProcessor(0);
  traces_.clear();
  EXPECT_FALSE(t.Validate(error));
  EXPECT_TRUE(traces_.empty());  // the refusal is not traced
}

TEST_F(ValidationTest, BalanceChecksEveryPair) {
  std::string error;
  TQVTran forced = Record(ttBalanceInquiry, {{"SETTLE_CCPURCHASETOTAL", "abc"}});
  // With forced values the totals are not checked, so a count of abc gets through.
  forced.SETTLE_FORCEVALUES = true;
  EXPECT_TRUE(forced.Validate(error));

  // A bad count hides its amount; the later pairs are still checked.
  TQVTran t = Record(ttBalanceInquiry, With(Good(ttBalanceInquiry),
                                            {{"SETTLE_CCPURCHASETOTAL", "abc"},
                                             {"SETTLE_CCPURCHASEAMOUNT", "x"},
                                             {"SETTLE_CCRETURNAMOUNT", "-1"}}));
  EXPECT_FALSE(t.Validate(error));
  // The last failure is the one reported. The traces keep the full story: abc is traced, its
  // amount x is not looked at, and -1 in the next pair is.
  EXPECT_EQ(error, "Invalid cc return amount");
  EXPECT_TRUE(Traced("ERROR: Invalid cc purchase count abc"));
  EXPECT_TRUE(Traced("ERROR: Invalid cc return amount -1"));
  EXPECT_FALSE(Traced("ERROR: Invalid cc purchase amount x"));

  // The batch count only counts when the debit returns passed.
  traces_.clear();
  t = Record(ttBalanceInquiry, With(Good(ttBalanceInquiry),
                                    {{"SETTLE_DBRETURNTOTAL", "-999"}, {"SETTLE_BATCHTOTAL", "x"}}));
  EXPECT_FALSE(t.Validate(error));
  EXPECT_EQ(error, "Invalid debit return count");
  // One trace proves that the batch count x was not reached after the debit return count -999 had
  // failed.
  EXPECT_EQ(traces_.size(), 1u);

  // With valid debit returns the same batch count is reached and refused.
  t = Record(ttBalanceInquiry, With(Good(ttBalanceInquiry), {{"SETTLE_BATCHTOTAL", "x"}}));
  EXPECT_FALSE(t.Validate(error));
  EXPECT_EQ(error, "Invalid batch count");
}

TEST_F(ValidationTest, GiftAdjustmentChecksTheMagnitudeAndGoesOn) {
  std::string error;
  // An invalid account does not stop the checks: the amount's failure wins.
  TQVTran t = Record(ttGiftAdjustment, With(Good(ttGiftAdjustment), {{"ACCOUNT", ""}, {"AMOUNT", "2.5x"}}));
  EXPECT_FALSE(t.Validate(error));
  // Both failures are traced, but the later check overwrites the error text, so the amount is
  // reported and not the account.
  EXPECT_EQ(error, "Invalid Adjustment Amount");
  EXPECT_TRUE(Traced("ERROR: Invalid Adjustment Amount 2.5x"));
  EXPECT_TRUE(Traced("ERROR: Invalid account "));

  // A negative adjustment is checked on its magnitude and the record keeps its sign.
  t = Record(ttGiftAdjustment, With(Good(ttGiftAdjustment), {{"AMOUNT", "-5"}}));
  EXPECT_TRUE(t.Validate(error)) << error;
  // Unlike a purchase, which is rewritten with two decimals, an adjustment keeps the text it came
  // with. For -5 the check sees 5, and the sign stays for whoever uses the record next.
  EXPECT_EQ(t.AMOUNT, "-5");
  t = Record(ttGiftAdjustment,
             With(Good(ttGiftAdjustment), {{"AMOUNT", "-5"}, {"RECEIPT", "12345678901234567"}}));
  EXPECT_FALSE(t.Validate(error));
  EXPECT_EQ(error, "Invalid Receipt");
  // Taking the sign away leaves nothing to read as a number, so a lone minus is refused.
  t = Record(ttGiftAdjustment, With(Good(ttGiftAdjustment), {{"AMOUNT", "-"}}));
  EXPECT_FALSE(t.Validate(error));
  EXPECT_EQ(error, "Invalid Adjustment Amount");
  // A one-character amount is checked too.
  t = Record(ttGiftAdjustment, With(Good(ttGiftAdjustment), {{"AMOUNT", "x"}}));
  EXPECT_FALSE(t.Validate(error));
  EXPECT_EQ(error, "Invalid Adjustment Amount");
  t = Record(ttGiftAdjustment, With(Good(ttGiftAdjustment), {{"AMOUNT", "5"}}));
  EXPECT_TRUE(t.Validate(error));
  EXPECT_EQ(t.AMOUNT, "5");  // checked on a copy
}

TEST_F(ValidationTest, UnknownTypesLeaveTheResultAlone) {
  for (int type : {-1, 30, 31, 32, 37}) {
    TQVTran t = Record(type, {});
    // Set to the opposite of what a refusal writes, so the expectations below prove that an
    // unknown type returns before the result fields are touched. The caller gets the reason only
    // through the error text.
    t.RESULT_SUCCESS = true;
    t.RESULT_DESCRIPTION = "kept";
    traces_.clear();
    std::string error;
    EXPECT_FALSE(t.Validate(error));
    EXPECT_EQ(error, "Unknown transaction type - Unable to validate transaction");
    EXPECT_TRUE(t.RESULT_SUCCESS);
    EXPECT_EQ(t.RESULT_DESCRIPTION, "kept");
    EXPECT_TRUE(traces_.empty());
  }
}

TEST_F(ValidationTest, AnExceptionInACheckRefusesTheTransaction) {
  // The hook is given the name of the validator that is running, which lets a test make one chosen
  // step fail.
  SetValidationHookForTesting([](const std::string& validator) {
    if (validator == "ValidateSale") throw std::runtime_error("boom");
  });
  TQVTran t = Record(ttPurchase, Good(ttPurchase));
  t.RESULT_SUCCESS = true;
  std::string error;
  EXPECT_FALSE(t.Validate(error));
  // The expected text comes from the same helper that words the outcome, so the test follows its
  // wording. An exception counts as a refusal and is not passed on to the caller.
  EXPECT_EQ(error, WithNotSent("Error processing transaction"));
  EXPECT_FALSE(t.RESULT_SUCCESS);
  EXPECT_EQ(t.RESULT_DESCRIPTION, WithNotSent("Error processing transaction"));
  EXPECT_TRUE(Traced("ERROR: ValidateSale- boom"));

  // The general step is guarded in the same way. The answer is the same for both, and only the
  // trace names the step that threw.
  SetValidationHookForTesting([](const std::string& validator) {
    if (validator == "Validate_General") throw std::runtime_error("bang");
  });
  t = Record(ttPurchase, Good(ttPurchase));
  EXPECT_FALSE(t.Validate(error));
  EXPECT_EQ(t.RESULT_DESCRIPTION, WithNotSent("Error processing transaction"));
  EXPECT_TRUE(Traced("ERROR: Validate_General- bang"));
}

// ---- The merchant of an IP request ------------------------------------------

TEST_F(ValidationTest, IPRequestUnderTheFirstProcessorWithTwoMerchants) {
  AddMerchant("111", "213500", "R");
  AddMerchant("222", "025600", "M");
  struct IPCase {
    Fields fields;
    const char* error;
    const char* trace;
  };
  // With two merchants there is no single one to assume, so the request must name a known id and
  // also carry its market type. The third row has a valid id and fails on the market type alone.
  const IPCase cases[] = {
      {{{"MERCHANTID", "333"}, {"MARKETTYPE", "R"}}, "Invalid Merchant ID", "ERROR: Invalid Merchant ID"},
      {{{"MARKETTYPE", "R"}}, "Invalid Merchant ID", "ERROR: Invalid Merchant ID"},
      {{{"MERCHANTID", "222"}}, "Invalid Merchant Market Type", "ERROR: Invalid Market Type"},
  };
  for (const auto& c : cases) {
    traces_.clear();
    // A totals review needs no fields of its own, so a refusal here can come only from the
    // merchant checks.
    TQVTran t = Record(ttTotalsReview, c.fields, rkIP);
    std::string error;
    EXPECT_FALSE(t.Validate(error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(t.RESULT_DESCRIPTION, c.error);
    EXPECT_TRUE(Traced(c.trace));
  }
  TQVTran t = Record(ttTotalsReview, {{"MERCHANTID", "222"}, {"MARKETTYPE", "E"}}, rkIP);
  std::string error;
  EXPECT_TRUE(t.Validate(error)) << error;
  // The bank is filled in from the merchant's settings, while the market type stays the request's
  // own E although the merchant is entered with M.
  EXPECT_EQ(t.BANKID, "025600");
  EXPECT_EQ(t.MARKETTYPE, "E");

  // A file request is not looked up.
  TQVTran file = Record(ttTotalsReview, {{"MERCHANTID", "333"}}, rkFile);
  EXPECT_TRUE(file.Validate(error));
  // Called directly as well, since the merchant lookup takes place in the general step.
  EXPECT_TRUE(file.Validate_General(error));
}

TEST_F(ValidationTest, IPRequestUnderTheFirstProcessorWithOneMerchant) {
  std::string error;
  TQVTran none = Record(ttTotalsReview, {}, rkIP);
  EXPECT_TRUE(none.Validate(error));  // no merchants and no id: nothing to fill
  EXPECT_EQ(none.MERCHANTID, "");
  // An id that is given must be known. With no merchants entered it is refused, while leaving it
  // out is accepted.
  TQVTran unknown = Record(ttTotalsReview, {{"MERCHANTID", "111"}}, rkIP);
  EXPECT_FALSE(unknown.Validate(error));

  AddMerchant("111", "213500", "M");
  // A single merchant is taken for granted: id, bank and market type are all filled in from its
  // entry.
  TQVTran t = Record(ttTotalsReview, {}, rkIP);
  EXPECT_TRUE(t.Validate(error)) << error;
  EXPECT_EQ(t.MERCHANTID, "111");
  EXPECT_EQ(t.BANKID, "213500");
  EXPECT_EQ(t.MARKETTYPE, "M");
  // A market type in the request is kept; the merchant's own is used only when the request has
  // none.
  TQVTran own = Record(ttTotalsReview, {{"MARKETTYPE", "E"}}, rkIP);
  EXPECT_TRUE(own.Validate(error));
  EXPECT_EQ(own.MARKETTYPE, "E");
}

TEST_F(ValidationTest, IPRequestUnderEFSNet) {
  SetProcessor(1);
  std::string error;
  // Neither the multi-merchant list nor the store list has been filled, so no id can match.
  TQVTran t = Record(ttTotalsReview, {{"MERCHANTID", "M1"}}, rkIP);
  EXPECT_FALSE(t.Validate(error));
  EXPECT_EQ(error, "Invalid Merchant ID");

  SetMultiMerchants({"M1"});
  t = Record(ttTotalsReview, {}, rkIP);
  EXPECT_TRUE(t.Validate(error)) << error;
  EXPECT_EQ(t.MERCHANTID, "M1");
  t = Record(ttTotalsReview, {{"MERCHANTID", "M1"}}, rkIP);
  EXPECT_TRUE(t.Validate(error));

  // With two ids on the list an empty one is still accepted, but it is left empty because there is
  // no single merchant to put in its place.
  SetMultiMerchants({"M1", "M2"});
  t = Record(ttTotalsReview, {}, rkIP);
  EXPECT_TRUE(t.Validate(error));
  EXPECT_EQ(t.MERCHANTID, "");
}

// A fixed record carries its merchant id in columns 5-36: an EFSNet store's
// own id names the merchant as the multi-merchant list does (letter case
// aside, as the request's store is found by it); another id does not.
TEST_F(ValidationTest, IPRequestUnderEFSNetNamingAStoresOwnId) {
  SetProcessor(1);
  TConcordINI stores;
  ASSERT_TRUE(stores.AddStore("STORE-0001", "K3y-0f-the-st0re", "C:\\Quorlen\\Transactions\\Store1"));
  ASSERT_TRUE(stores.AddStore("STORE-0002", "K3y-0f-st0re-tw0", "C:\\Quorlen\\Transactions\\Store2"));
  stores.Save();
  // The whole id must match: STORE-000 is the start of a known id and is refused. M1 is refused
  // because no multi-merchant list is saved here.
  const struct {
    const char* id;
    bool valid;
  } cases[] = {{"STORE-0001", true}, {"STORE-0002", true}, {"store-0001", true}, {"", true},
               {"STORE-0003", false}, {"STORE-000", false}, {"M1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::string error;
    // The debit purchase has nothing but the merchant id. That is enough, because the general step
    // does not look at the fields of the type.
    TQVTran t = Record(ttDebitPurchase, {{"MERCHANTID", c.id}}, rkIP);
    EXPECT_EQ(t.Validate_General(error), c.valid) << error;
    EXPECT_EQ(error, c.valid ? "" : "Invalid Merchant ID");
    // The id stays exactly as sent, in its own letter case, and an empty one is not filled in, so
    // later code must also compare without regard to case.
    EXPECT_EQ(t.MERCHANTID, c.id);
  }
}

TEST_F(ValidationTest, EFSNetRefusesRecurringAndContactless) {
  SetProcessor(1);
  for (int kind : {rkFile, rkIP}) {
    TQVTran t = Record(ttTotalsReview, {}, kind);
    // With both flags set the contactless message is reported. Once that flag is cleared, the
    // recurring one shows that it is refused by itself too.
    t.RECURRING = true;
    t.CONTACTLESS = true;
    traces_.clear();
    std::string error;
    EXPECT_FALSE(t.Validate(error));
    EXPECT_EQ(error, "Contactless transactions are not supported by Concord");
    EXPECT_TRUE(traces_.empty());
    t.CONTACTLESS = false;
    EXPECT_FALSE(t.Validate(error));
    EXPECT_EQ(error, "Recurring transactions are not supported by Concord");
  }
  // Under the first processor the same two flags together are accepted.
  SetProcessor(0);
  TQVTran t = Record(ttTotalsReview, {});
  t.RECURRING = t.CONTACTLESS = true;
  std::string error;
  EXPECT_TRUE(t.Validate(error));
}

// Within a pass of the request loop a line is checked under the settings its
// request is processed under: an edit on disk meanwhile is seen by the next
// pass, one this process writes at once.
TEST_F(ValidationTest, WithinAPassTheChecksSeeThePassSettings) {
  SetProcessor(0);
  // Keeps the bytes of a file with each selector, so that an edit by another program can be
  // imitated by writing them back without the settings class.
  const std::string firstProcessor = root_.Read("TWL/DezOri.INI");
  SetProcessor(1);
  const std::string efsnet = root_.Read("TWL/DezOri.INI");
  // If the two files were alike, the edits below would change nothing and the test would prove
  // nothing.
  ASSERT_NE(firstProcessor, efsnet);
  // True only for the refusal that selector 1 gives, so the answer shows which processor the check
  // worked under. A refusal for another reason would count as false.
  const auto refusesRecurring = [this] {
    TQVTran t = Record(ttTotalsReview, {});
    t.RECURRING = true;
    std::string error;
    return !t.Validate(error) && error == "Recurring transactions are not supported by Concord";
  };
  {
    const TSettingsPass pass;
    EXPECT_TRUE(refusesRecurring());
    // Another program's edit, with room for a coarse file clock.
    root_.Write("TWL/DezOri.INI", firstProcessor + "\r\n");
    // The file now names the first processor, but the pass still holds the settings it read
    // earlier.
    EXPECT_TRUE(refusesRecurring());
    // This process's own change (from the processor the pass holds) is
    // written into the file as it is, and seen at once.
    SetProcessor(0);
    // A save from this process must show at once, even inside the pass; otherwise the program
    // would go on working under a setting it had just replaced.
    EXPECT_FALSE(refusesRecurring());
    SetProcessor(1);
    EXPECT_TRUE(refusesRecurring());
  }
  // The pass has ended with its block. The selector is set again so that the edit from outside has
  // something to change, and this time it is seen on the next check.
  SetProcessor(1);
  root_.Write("TWL/DezOri.INI", firstProcessor + "\r\n");
  EXPECT_FALSE(refusesRecurring());
}

}  // namespace
}  // namespace quorlen
