// The checks of the transaction pages over a page of texts: order, messages
// and focus of every page, the shared rules and the card capture.
#include "terminal/shell/page_checks.h"

#include <gtest/gtest.h>

#include "common/cards/cc_util.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/clock.h"
#include "tests/support/settings_fixture.h"
#include "tests/terminal/shell/page_view_fixture.h"

namespace quorlen {
namespace {

using testing::TMapPage;

// The number passes the check digit test, so a case that leaves a card box at this value fails for
// some other reason. Both swipe strings carry the same number with expiry 3012, December 2030,
// which is still ahead of the date fixed in SetUp.
constexpr const char* kCard = "4111111111111111";
constexpr const char* kSwipe = "%B4111111111111111^DOE/JANE^3012101?;4111111111111111=3012101?";
constexpr const char* kTrack1Only = "%B4111111111111111^DOE/JANE^3012101?";

// Each value is a separate bit, so a case can switch on several settings at once with |, and Check
// picks them apart again with &. A new setting needs the next power of two and its own line in
// Check.
enum TSetting : unsigned {
  kZip = 1,
  kAddress = 2,
  kCvv2 = 4,
  kReceipt = 8,
  kClerk = 16,
  kGiftReceipt = 32,
  kGiftClerk = 64,
};

// An aggregate filled by position: a row may stop early and take the defaults, but to reach a late
// member it must spell out the ones before it. That is why the paper check rows end in 0, "", 1,
// which means no settings, no swipe, check type 1. An empty {} in fourth place is an empty
// optional, a page that passes.
struct Case {
  const char* name;
  int page;
  // Overrides laid over what the page already holds. A box not named here keeps the value from
  // TMapPage, so a row lists just the boxes that matter to it.
  std::vector<std::pair<std::string, std::string>> texts;
  std::optional<TCheckFailure> expected;  // nothing: the page passes
  unsigned settings = 0;
  // An empty string stands for a keyed card. It must not be null, because Check reads its first
  // character.
  const char* swipe = "";  // parsed by the card parser before the check
  int checkType = 2;
  bool padReadsCard = false;
  // One complete row by default, so the list type of the multiple issue passes unless a case
  // replaces the rows.
  std::vector<TGiftListRow> rows = {{"6035710001234", "5.00"}};
};

// Runs one page check at a time: Check turns a Case into settings, card data and box texts and
// hands them to CheckPage, and RunTable compares the result with the expected failure. The
// settings, the card parser and the capture callback are shared by the checks within one test, so
// Check has to reset what an earlier case left in the first two.
class PageChecksTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // The expiry cases depend on this date. In June 2026 the text 0526 has expired while 0626 is
    // still good, and without the fixed clock their outcome would change with the day of the run.
    SetFixedLocalTimeForTesting({2026, 6, 15, 12, 0, 0, 0, 1});
    settings_ = std::make_unique<TVSKKDRini>(false);
    cardUtil_ = std::make_unique<TCCUtil>();
  }
  // Undoes SetUp in reverse, the clock before the base class. The settings and the parser go
  // later, when gtest destroys the fixture object it made for this test.
  void TearDown() override {
    ResetClockForTesting();
    SettingsTest::TearDown();
  }

  // Takes the page by reference so that a caller can prepare boxes beforehand and look at the
  // texts and recorded writes afterwards.
  std::optional<TCheckFailure> Check(const Case& c, TMapPage& page) {
    TVSKKDRini& s = *settings_;
    // All seven flags are assigned on every call, also when their bit is clear. Setting just the
    // requested ones would let a requirement from one case leak into the next.
    s.RequireZip = c.settings & kZip;
    s.RequireAddress = c.settings & kAddress;
    s.RequireCVV2 = c.settings & kCvv2;
    s.RequireReceiptNo = c.settings & kReceipt;
    s.RequireClerkID = c.settings & kClerk;
    s.GiftRequireReceiptNo = c.settings & kGiftReceipt;
    s.GiftRequireClerkID = c.settings & kGiftClerk;
    s.CheckVerificationType = c.checkType;
    // Has to come before the parse and must run for keyed cases too. Otherwise the swipe of an
    // earlier case would stay in the parser and a keyed case would be judged as swiped.
    cardUtil_->Clear();
    if (*c.swipe) cardUtil_->ParseSwipe(c.swipe);
    for (const auto& [box, text] : c.texts) page.texts[box] = text;
    page.rows = c.rows;
    // captureCard_ is an empty function unless a test assigns it, so the table cases also show
    // that CheckPage works without a capture. The lambda refers to c, which is fine because the
    // context does not outlive this call.
    TCheckContext context{page, s, *cardUtil_, captureCard_, [&] { return c.padReadsCard; }};
    return CheckPage(c.page, context);
  }

  // Gives each case a new page, so texts written by one check cannot reach the next. The trace
  // adds the case name to a failure message, which would otherwise point at the same lines for the
  // whole table.
  void RunTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      TMapPage page;
      const auto failure = Check(c, page);
      EXPECT_EQ(failure.has_value(), c.expected.has_value());
      // EXPECT_EQ above does not stop the test, so both optionals are tested again before they are
      // dereferenced.
      if (failure && c.expected) {
        EXPECT_EQ(failure->message, c.expected->message);
        EXPECT_EQ(failure->focus, c.expected->focus);
        EXPECT_EQ(failure->gridRow, c.expected->gridRow);
      }
    }
  }

  std::unique_ptr<TVSKKDRini> settings_;
  std::unique_ptr<TCCUtil> cardUtil_;
  // Receives the card text to read or replace, and a pointer to the expiry that is null on pages
  // that hand over an account alone.
  std::function<void(std::string&, std::string*)> captureCard_;
};

// The row defaults to -1, which stands for a failure that points at no grid row. Grid rows count
// from 0.
TCheckFailure F(const char* message, const char* focus, int row = -1) { return {message, focus, row}; }

// Zero is a good amount, while a negative one, an empty box or a third decimal is not. Page 13
// alone in this table takes a sign: -5 and 5 both pass, but a lone or doubled minus does not. The
// void page reports a bad amount with the focus on its look-up button instead of the amount box.
TEST_F(PageChecksTest, Amounts) {
  RunTable({
      {"zero passes", 0, {{"txtPurchAmt", "0"}}, {}},
      {"minus one fails", 0, {{"txtPurchAmt", "-1"}}, F("Invalid Amount", "txtPurchAmt")},
      {"empty fails", 1, {{"txtRetAmt", ""}}, F("Invalid Amount", "txtRetAmt")},
      {"more than two decimals", 4, {{"txtForceAmt", "1.005"}}, F("Invalid Amount", "txtForceAmt")},
      {"gift redeem minus one", 11, {{"txtGFPurchAmount", "-1"}}, F("Invalid Amount", "txtGFPurchAmount")},
      {"a bad void amount focuses the look-up", 7, {{"txtVoidAmt", "-1"}}, F("Invalid Amount", "btnItemBrowse")},
      {"gift adjustment -5", 13, {{"txtGFAdjAmount", "-5"}}, {}},
      {"gift adjustment 5", 13, {{"txtGFAdjAmount", "5"}}, {}},
      {"gift adjustment lone minus", 13, {{"txtGFAdjAmount", "-"}}, F("Invalid Amount", "txtGFAdjAmount")},
      {"gift adjustment doubled minus", 13, {{"txtGFAdjAmount", "--5"}}, F("Invalid Amount", "txtGFAdjAmount")},
      {"gift adjustment empty", 13, {{"txtGFAdjAmount", ""}}, F("Invalid Amount", "txtGFAdjAmount")},
  });
}

// The twelve-digit number has a correct check digit (its weighted sum is 30), so its length is
// what fails it; 4111111111111112 has the right length and sums to 31. The rows with two empty
// boxes pin the order: the missing item is reported ahead of the amount or the card.
TEST_F(PageChecksTest, CardsAndExpiry) {
  RunTable({
      {"twelve digits with a right check digit", 0, {{"txtPurchCC", "411111111117"}},
       F("Invalid Credit Card #", "txtPurchCC")},
      {"blanks inside are ignored", 0, {{"txtPurchCC", "4111 1111 1111 1111"}}, {}},
      {"a wrong check digit", 5, {{"txtPreAuthCCNum", "4111111111111112"}},
       F("Invalid Credit Card #", "txtPreAuthCCNum")},
      {"expired", 1, {{"txtRetExp", "0526"}}, F("Invalid Expiration - credit card has expired", "txtRetExp")},
      {"this month passes", 1, {{"txtRetExp", "0626"}}, {}},
      {"malformed", 4, {{"txtForceExp", "13"}}, F("Invalid Expiration", "txtForceExp")},
      {"force without approval code", 4, {{"txtForceAuth", ""}}, F("Invalid Authorization code", "txtForceAuth")},
      {"adjustment item first", 6, {{"txtAdjustItemNo", ""}, {"txtAdjustAmt", ""}},
       F("Invalid Item", "btnAdjustmentSearch")},
      {"void item first", 7, {{"txtVoidItem", ""}, {"txtVoidCC", ""}}, F("Invalid Item", "btnItemBrowse")},
      {"void card", 7, {{"txtVoidCC", "1234"}}, F("Invalid Credit Card #", "txtVoidCC")},
  });
}

// The setting and the way the card was entered decide only whether an empty box is refused. A ZIP
// that has been typed is tested for its form even with the setting off, so 1234 fails there.
// K1A0B1 passes with six characters, and the same code with a blank inside does not.
TEST_F(PageChecksTest, ZipAddressAndCvv2) {
  // Gives 1 + 2 + 4 = 7, the three requirements that a swiped card lifts in the cases below.
  const unsigned all = kZip | kAddress | kCvv2;
  RunTable({
      {"keyed, empty ZIP, required", 0, {{"cmbPurchZip", ""}}, F("Invalid ZIP code", "cmbPurchZip"), kZip},
      {"swiped, empty ZIP, required", 0, {{"cmbPurchZip", ""}}, {}, kZip, kSwipe},
      {"keyed, empty ZIP, not required", 0, {{"cmbPurchZip", ""}}, {}},
      {"nine digits with a dash", 0, {{"cmbPurchZip", "12345-6789"}}, {}, kZip},
      {"six-character postal code", 5, {{"cmbPreAuthZip", "K1A0B1"}}, {}, kZip},
      {"the same with a blank", 5, {{"cmbPreAuthZip", "K1A 0B1"}}, F("Invalid ZIP code", "cmbPreAuthZip"), kZip},
      {"four digits with the setting off", 0, {{"cmbPurchZip", "1234"}}, F("Invalid ZIP code", "cmbPurchZip")},
      {"keyed, empty address", 0, {{"cmbPurchZip", "55101"}}, F("Invalid Address", "txtPurchAddress"), all},
      {"swiped, empty address and CVV2", 0, {}, {}, all, kSwipe},
      {"address not required", 5, {{"cmbPreAuthZip", "55101"}}, {}, kZip},
      {"keyed, empty CVV2", 5, {{"cmbPreAuthZip", "55101"}, {"txtPreAuthAddress", "1 MAIN ST"}},
       F("Invalid CVV2/CVC2", "txtPreAuthCVV2"), all},
      {"CVV2 given", 0, {{"cmbPurchZip", "55101"}, {"txtPurchAddress", "1 MAIN ST"}, {"txtPurchCVV2", "123"}}, {},
       all},
  });
}

// Two separate rules: a comma is refused whatever the settings say, an empty box only when its
// setting is on. Credit and gift pages follow different settings, so the gift bits leave page 1
// alone. When both boxes are missing, the receipt is reported before the clerk. Page 15 has no
// receipt box to require, so kGiftReceipt does not stop it.
TEST_F(PageChecksTest, ClerkAndReceipt) {
  RunTable({
      {"comma in the clerk, setting off", 0, {{"cmbPurchClerk", "A,B"}},
       F("Invalid Clerk ID.  Remove all commas", "cmbPurchClerk")},
      {"empty clerk, setting off", 0, {}, {}},
      {"empty clerk, setting on", 1, {}, F("Invalid Clerk ID", "cmbRetClerk"), kClerk},
      {"gift setting does not apply to credit", 1, {}, {}, kGiftClerk | kGiftReceipt},
      {"comma in the receipt, setting off", 4, {{"txtForceRcpt", "1,2"}},
       F("Invalid Receipt Number.  Remove all commas", "txtForceRcpt")},
      {"empty receipt, setting on", 0, {}, F("Invalid Receipt Number", "txtPurchRcpt"), kReceipt},
      {"receipt before clerk", 0, {}, F("Invalid Receipt Number", "txtPurchRcpt"), kReceipt | kClerk},
      {"gift receipt required", 10, {}, F("Invalid Receipt Number", "txtGFIssueReceipt"), kGiftReceipt},
      {"gift clerk required", 12, {}, F("Invalid Clerk ID", "cmbGFReturnClerk"), kGiftClerk},
      {"gift comma in the clerk", 15, {{"cmbGFBalanceClerk", "X,"}},
       F("Invalid Clerk ID.  Remove all commas", "cmbGFBalanceClerk")},
      {"balance inquiry has no receipt", 15, {}, {}, kGiftReceipt},
  });
}

// A valid number is not enough here; the parser must hold track 2, so a keyed card and a track 1
// swipe both fail. The bad cash back row has no swipe either and still reports the amount, which
// shows that cash back is tested before the card. The two empty-box rows on page 2 use the same
// swipe and differ just in the pad flag. Receipts follow the credit setting, not the gift one.
TEST_F(PageChecksTest, Debit) {
  RunTable({
      {"keyed number with a right check digit", 2, {},
       F("Invalid Credit Card Scan.  Track 2 is required.", "txtDebitPurchCardScan")},
      {"swiped", 2, {}, {}, 0, kSwipe},
      {"track 1 alone is not enough", 3, {}, F("Invalid Credit Card Scan.  Track 2 is required.",
                                               "txtDebitReturnCardScan"), 0, kTrack1Only},
      {"bad cash back", 2, {{"txtDebitPurchCashBack", "-2"}}, F("Invalid Amount", "txtDebitPurchCashBack")},
      {"pad reads the card: empty box skips the card test", 2, {{"txtDebitPurchCardScan", ""}}, {}, 0, kSwipe, 2,
       true},
      {"without the pad flag the empty box fails", 2, {{"txtDebitPurchCardScan", ""}},
       F("Invalid Credit Card #", "txtDebitPurchCardScan"), 0, kSwipe},
      {"the pad flag does not skip a typed number", 3, {{"txtDebitReturnCardScan", "1234"}},
       F("Invalid Credit Card #", "txtDebitReturnCardScan"), 0, kSwipe, 2, true},
      {"receipt", 3, {}, F("Invalid Receipt Number", "txtDebitReturnReceipt"), kReceipt, kSwipe},
  });
}

// The one case where a check changes a box by itself: an empty cash back is accepted and written
// back as 0.00.
TEST_F(PageChecksTest, EmptyCashBackBecomesZero) {
  TMapPage page;
  // Set before Check, which lays the case's texts over the page without clearing it, so this empty
  // value survives.
  page.texts["txtDebitPurchCashBack"] = "";
  const auto failure = Check({"", 2, {}, {}, 0, kSwipe}, page);
  EXPECT_FALSE(failure);
  EXPECT_EQ(page.texts["txtDebitPurchCashBack"], "0.00");
  EXPECT_EQ(page.writes, std::vector<std::string>{"txtDebitPurchCashBack"});
  // No other page writes a box.
  for (int p = 0; p < 19; ++p) {
    // Page 2 is the page that does write. For the others the result is dropped, since some fail on
    // a keyed card and the test looks at the writes alone.
    if (p == 2) continue;
    TMapPage other;
    other.texts["txtDebitPurchCashBack"] = "";
    (void)Check({"", p, {}, {}}, other);
    EXPECT_TRUE(other.writes.empty()) << p;
  }
}

// Page 8 with the check type choosing which boxes count. Types 1 and 3 want a MICR line of three
// parts divided by single blanks; a doubled blank, a missing part or a trailing blank fails. Type
// 1 accepts 123456789, whose routing check sum is 159 and not a multiple of 10, so that digit is
// not tested. Type 2 wants licence, date and state, type 8 reports the state although the date is
// empty too, and type 9 passes over the empty state to the check number.
TEST_F(PageChecksTest, PaperCheck) {
  // The adjacent literals join into one message with a line break in the middle. The comparison is
  // exact, so the two blanks before the break count.
  const char* micrFormat =
      "Invalid MICR format.  Correct format is <Routing#><Space><Account#><Space><Check#>.  \n"
      "Example - '021000021 1234567890 1234'";
  RunTable({
      {"type 1 with two blanks", 8, {{"txtCheckCustID", "123456789 1234567890 1234"}, {"cmbCheckState", ""}}, {},
       0, "", 1},
      {"type 1 with a doubled blank", 8, {{"txtCheckCustID", "123456789  1234567890 1234"}},
       F(micrFormat, "txtCheckCustID"), 0, "", 1},
      {"type 1 as scanned, with its symbols", 8, {{"txtCheckCustID", "T021000021T 1234567890O 1234"}}, {}, 0, "", 1},
      {"type 1 without check number", 8, {{"txtCheckCustID", "021000021 1234567890"}},
       F(micrFormat, "txtCheckCustID"), 0, "", 1},
      {"type 1 with a trailing blank for the check number", 8, {{"txtCheckCustID", "021000021 1234567890 "}},
       F(micrFormat, "txtCheckCustID"), 0, "", 1},
      {"type 3 with letters for digits", 8, {{"txtCheckCustID", "O21OOOO21 1234567890 1234"}},
       F(micrFormat, "txtCheckCustID"), 0, "", 3},
      {"type 3 with the example", 8, {{"txtCheckCustID", "021000021 1234567890 1234"}}, {}, 0, "", 3},
      {"type 3 empty", 8, {{"txtCheckCustID", ""}}, F("Invalid MICR", "txtCheckCustID"), 0, "", 3},
      {"type 2 without licence", 8, {{"txtCheckCustID", ""}}, F("Invalid Drivers License #", "txtCheckCustID"), 0,
       "", 2},
      {"type 2 bad date", 8, {{"txtCheckDate", "130180"}}, F("Invalid Date", "txtCheckDate"), 0, "", 2},
      {"type 2 without state", 8, {{"cmbCheckState", ""}}, F("Invalid State", "cmbCheckState"), 0, "", 2},
      {"type 2 any state text", 8, {{"cmbCheckState", "ZZ"}}, {}, 0, "", 2},
      {"type 8 without state", 8, {{"cmbCheckState", ""}, {"txtCheckDate", ""}}, F("Invalid State", "cmbCheckState"),
       0, "", 8},
      {"type 8 without check number", 8, {{"txtCheckNumber", ""}}, F("Invalid Check Number", "txtCheckNumber"), 0, "",
       8},
      {"type 9 without check number", 8, {{"txtCheckNumber", ""}, {"cmbCheckState", ""}},
       F("Invalid Check Number", "txtCheckNumber"), 0, "", 9},
      {"clerk comma", 8, {{"cmbCheckClerk", "A,"}}, F("Invalid Clerk ID.  Remove all commas", "cmbCheckClerk"), 0, "",
       2},
      {"amount", 8, {{"txtCheckAmt", ""}}, F("Invalid Amount", "txtCheckAmt"), 0, "", 4},
  });
}

// Check type 10 moves page 8 to a separate set of boxes: the last row passes with a comma in the
// clerk, the clerk setting on and the paper amount empty. The sale amount may be empty but not
// malformed. A licence needs a state from the list, so XX fails, whereas the paper check of type 2
// accepts ZZ.
TEST_F(PageChecksTest, ElectronicCheck) {
  RunTable({
      {"empty sale amount passes", 8, {}, {}, 0, "", 10},
      {"bad sale amount", 8, {{"txtECheckSaleAmount", "x"}}, F("Invalid Sale Amount", "txtECheckSaleAmount"), 0, "",
       10},
      {"no MICR", 8, {{"txtECheckMICR", ""}}, F("Invalid MICR", "txtECheckMICR"), 0, "", 10},
      {"ID-based without ID type", 8, {{"cmbECheckCheckType", "ID-Based Verification"}},
       F("Invalid ID Type", "cmbECheckIDType"), 0, "", 10},
      {"ID type without ID", 8, {{"cmbECheckIDType", "Social Security Number"}}, F("Invalid ID", "txtECheckID"), 0,
       "", 10},
      {"licence with a state not listed", 8,
       {{"cmbECheckIDType", "Drivers License #"}, {"txtECheckID", "D1"}, {"cmbECheckState", "XX"}},
       F("Invalid State", "cmbECheckState"), 0, "", 10},
      {"licence with a listed state", 8,
       {{"cmbECheckIDType", "Drivers License #"}, {"txtECheckID", "D1"}, {"cmbECheckState", "MN"}}, {}, 0, "", 10},
      {"payroll without ID", 8, {{"cmbECheckCheckType", "Payroll Check"}},
       F("Invalid ID.  ID is required for Payroll Checks", "cmbECheckIDType"), 0, "", 10},
      {"no clerk, receipt or paper boxes tested", 8, {{"cmbECheckClerk", "A,"}, {"txtCheckAmt", ""}}, {},
       kClerk, "", 10},
  });
}

// An account box that still shows its swipe prompt is treated as empty. For the multiple issue by
// count, 1 to 99 is the range: 0 and text share one message, 99 passes, and 100 gets the message
// that names the maximum.
TEST_F(PageChecksTest, Gift) {
  RunTable({
      {"prompt counts as empty", 10, {{"txtGFIssueAccount", "-- SWIPE GIFT CARD --"}},
       F("Invalid Account", "txtGFIssueAccount")},
      {"replace with equal accounts", 16, {{"txtGFReplaceAccount2", "6035710001234"}},
       F("Old Account and New Account must be different", "txtGFReplaceAccount2")},
      {"combine old account empty", 17, {{"txtGFCombineAccount1", ""}}, F("Invalid Account", "txtGFCombineAccount1")},
      {"void without batch reference", 14, {{"txtGFVoidBatchRefNo", ""}}, F("Invalid Item", "btnGFVoidSearch")},
      {"void without account", 14, {{"txtGFVoidAccount", ""}}, F("Invalid Account #", "txtGFVoidAccount")},
      {"void without batch", 14, {{"txtGFVoidBatch", ""}}, F("Invalid Batch", "txtGFVoidBatch")},
      {"void has no receipt", 14, {}, {}, kGiftReceipt},
      {"count 0", 18, {{"txtGFMultiCountCnt", "0"}}, F("Invalid # of accounts", "txtGFMultiCountCnt")},
      {"count not a number", 18, {{"txtGFMultiCountCnt", "x"}}, F("Invalid # of accounts", "txtGFMultiCountCnt")},
      {"count 99", 18, {{"txtGFMultiCountCnt", "99"}}, {}},
      {"count 100", 18, {{"txtGFMultiCountCnt", "100"}},
       F("Invalid # of accounts.  A maximum of 99 accounts can be multi-issued.", "txtGFMultiCountCnt")},
      {"count start empty", 18, {{"txtGFMultiCountStart", ""}}, F("Invalid Account", "txtGFMultiCountStart")},
  });
}

// The last digit of an account is its check digit and is left out when the range is measured. From
// a start of 6035710001234 the serial ends in 123, so an end of 6035710002225 gives 222 - 123 = 99
// and passes, while 6035710002235 gives 100 and is refused. Ends of 1234 and 1239 share the serial
// 123 and count as equal. Both accounts are tested before they are compared, and the amount comes
// last.
TEST_F(PageChecksTest, MultipleIssueByRangeCountsAsTheRequestDoes) {
  const std::pair<std::string, std::string> range = {"cmbGFMultiType", "Range"};
  RunTable({
      {"eight cards", 18, {range}, {}},
      {"equal serials", 18, {range, {"txtGFMultiRangeEnd", "6035710001234"}},
       F("Start Account must be less than the End Account", "txtGFMultiRangeEnd")},
      {"differing only in the check digit", 18, {range, {"txtGFMultiRangeEnd", "6035710001239"}},
       F("Start Account must be less than the End Account", "txtGFMultiRangeEnd")},
      {"1000 and 999", 18, {range, {"txtGFMultiRangeStart", "1000"}, {"txtGFMultiRangeEnd", "999"}},
       F("Invalid Account", "txtGFMultiRangeStart")},
      {"a letter in the end serial", 18, {range, {"txtGFMultiRangeEnd", "60357100A1305"}},
       F("Invalid Account", "txtGFMultiRangeEnd")},
      {"end below start", 18, {range, {"txtGFMultiRangeEnd", "6035710001105"}},
       F("Start Account must be less than the End Account", "txtGFMultiRangeEnd")},
      {"99 apart", 18, {range, {"txtGFMultiRangeEnd", "6035710002225"}}, {}},
      {"100 apart", 18, {range, {"txtGFMultiRangeEnd", "6035710002235"}},
       F("A maximum of 99 accounts can be multi-issue", "txtGFMultiRangeEnd")},
      {"end empty", 18, {range, {"txtGFMultiRangeEnd", ""}}, F("Invalid Account", "txtGFMultiRangeEnd")},
      {"amount last", 18, {range, {"txtGFMultiRangeAmount", ""}}, F("Invalid Amount", "txtGFMultiRangeAmount")},
  });
}

// A bad row puts the focus on the grid and gives its index from 0, without counting a heading. An
// amount of blanks is as bad as an empty one. A type text that is not recognised skips the row
// test, so even an empty list passes.
TEST_F(PageChecksTest, MultipleIssueByList) {
  const std::pair<std::string, std::string> list = {"cmbGFMultiType", "List"};
  RunTable({
      {"one complete row", 18, {list}, {}},
      {"an emptied list", 18, {list}, F("Invalid Account", "gridGFMultiList", 0), 0, "", 2, false, {{"", ""}}},
      {"second row without amount", 18, {list}, F("Invalid Amount", "gridGFMultiList", 1), 0, "", 2, false,
       {{"6035710001234", "5.00"}, {"6035710001235", "  "}}},
      {"another type text: no type test", 18, {{"cmbGFMultiType", "Other"}}, {}, 0, "", 2, false, {{"", ""}}},
      {"receipt after the type", 18, {list}, F("Invalid Receipt Number", "txtGFMultiReceipt"), kGiftReceipt},
  });
}

TEST_F(PageChecksTest, CardCaptureFillsTheBoxesBeforeTheCardTest) {
  std::vector<std::string> seen;
  captureCard_ = [&](std::string& card, std::string* expiry) {
    // Logged before the card is filled in, so the entry shows what the page handed over. A lone |
    // means both boxes were empty, and - means no expiry pointer was passed.
    seen.push_back(card + "|" + (expiry ? *expiry : "-"));
    if (card.empty()) {
      card = kCard;
      if (expiry) *expiry = "1230";
    }
  };
  TMapPage page;
  EXPECT_FALSE(Check({"", 0, {{"txtPurchCC", ""}, {"txtPurchExp", ""}}, {}}, page));
  EXPECT_EQ(seen, std::vector<std::string>{"|"});
  EXPECT_EQ(page.texts["txtPurchCC"], kCard);
  // Passing the check is not enough: the captured values must also have been written back into the
  // boxes.
  EXPECT_EQ(page.texts["txtPurchExp"], "1230");

  // Gift pages hand the account alone; the pair pages both accounts.
  seen.clear();
  TMapPage gift;
  EXPECT_FALSE(Check({"", 16, {}, {}}, gift));
  EXPECT_EQ(seen, (std::vector<std::string>{"6035710001234|-", "6035710005678|-"}));
  // The capture left both accounts as they were, so nothing is written back.
  EXPECT_TRUE(gift.writes.empty());

  // A pad that fills nothing (an error it reported itself): the card test follows.
  captureCard_ = [&](std::string&, std::string*) {};
  TMapPage failed;
  EXPECT_EQ(Check({"", 1, {{"txtRetCC", ""}}, {}}, failed), F("Invalid Credit Card #", "txtRetCC"));
}

}  // namespace
}  // namespace quorlen
