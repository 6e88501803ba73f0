// The request each transaction page writes, read back decrypted from the
// merchant folder, and the debit pages' PIN entry at the simulated pad.
#include "terminal/shell/page_requests.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "common/cards/cc_util.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/clock.h"
#include "tests/common/submission/submission_fixture.h"
#include "tests/terminal/shell/page_view_fixture.h"
#include "tests/terminal/shell/simulated_pad.h"

namespace quorlen {
namespace {

using testing::TMapPage;

// Both tracks of one card, each closed by its question mark. Requests are expected to carry track
// 1 as B4111111111111111^DOE/JANE^3012101 and track 2 as 4111111111111111=3012101, so the start
// and end marks are stripped. The expiry stands here as year and month, 3012, where the boxes hold
// month and year, 1230.
constexpr const char* kSwipe = "%B4111111111111111^DOE/JANE^3012101?;4111111111111111=3012101?";

// A request line: every field quoted, joined with commas.
std::string Line(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "\"" : ",\"") + field + "\"";
  return line;
}

// One submission and its expected outcome. The texts are laid over the valid page of TMapPage, so
// a case names just the boxes that differ, and an empty line also means that SubmitPage must
// return false.
struct Case {
  const char* name;
  int page;
  std::vector<std::pair<std::string, std::string>> texts;
  std::string line;  // empty: nothing written
  bool checked = true;  // false: the page's checks are left out
  const char* swipe = "";
  int checkType = 2;
  std::vector<TGiftListRow> rows = {{"6035710001234", "5.00"}};
};

class PageRequestsTest : public testing::SubmissionTest {
 protected:
  // The base fixture comes first, since the steps after it use its folders and root_. The clock is
  // held at 15 June 2026, which the type 1 check request carries as 061526.
  void SetUp() override {
    SubmissionTest::SetUp();
    StartKeyService();
    ASSERT_TRUE(ForceDirectories(Folder("merchant")));
    UseServerFolder(Folder("merchant"));
    pad_ = std::make_unique<testing::SimulatedPad>(root_, "pin_block=PINBLOCK0011\nksn=KSN00042\n");
    SetFixedLocalTimeForTesting({2026, 6, 15, 12, 0, 0, 0, 1});
    settings_ = std::make_unique<TVSKKDRini>(false);
  }
  void TearDown() override {
    ResetClockForTesting();
    pad_.reset();
    SubmissionTest::TearDown();
  }

  // Submits the case's page; the request written (decrypted), empty when none.
  std::string Submit(const Case& c, TMapPage& page, bool& result) {
    // Emptying the folder first lets whatever is found afterwards be credited to this submission;
    // a test submits several pages to the same folder.
    for (const auto& entry : std::filesystem::directory_iterator(Folder("merchant"))) {
      std::filesystem::remove(entry.path());
    }
    settings_->CheckVerificationType = c.checkType;
    // cardUtil_ outlives a case, so without the clearing a keyed case after a swiped one would
    // still carry the earlier track.
    cardUtil_.Clear();
    if (*c.swipe) cardUtil_.ParseSwipe(c.swipe);
    for (const auto& [box, text] : c.texts) page.texts[box] = text;
    page.rows = c.rows;
    TCheckContext checks{page, *settings_, cardUtil_, {}, {}};
    // The checks and the request see the same page, settings and card. A CheckPage result that
    // tests true is a refusal, hence the negation, and checked = false skips the call altogether.
    // confirm_ is an empty function unless a test sets it, and picked rows are still sent then.
    TRequestContext context{page,
                            *settings_,
                            cardUtil_,
                            [&](int p) { return !c.checked || !CheckPage(p, checks); },
                            device_,
                            0x77,
                            [&](const std::string& text) { errors_.push_back(text); },
                            [&] { ++pumps_; },
                            confirm_};
    std::string answer;
    result = SubmitPage(c.page, context, answer);
    std::vector<std::string> requests;
    for (const auto& entry : std::filesystem::directory_iterator(Folder("merchant"))) {
      requests.push_back(entry.path().string());
    }
    if (requests.empty()) return {};
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(std::filesystem::path(answer).replace_extension(".req").string(), requests[0]);
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(requests[0], bytes));
    return DecryptedRequest(bytes);
  }

  void RunTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // A fresh page keeps one case's texts from reaching the next; errors_ and pumps_ do
      // accumulate over the table.
      TMapPage page;
      bool result = false;
      EXPECT_EQ(Submit(c, page, result), c.line);
      EXPECT_EQ(result, !c.line.empty());
    }
  }

  // The simulated pad's log lines of its PIN entry.
  std::vector<std::string> PinPrompts() const {
    std::vector<std::string> prompts;
    std::istringstream log(root_.Read("pinpad.log"));
    for (std::string line; std::getline(log, line);) {
      if (line.rfind("PINDevice_PromptAll ", 0) == 0) prompts.push_back(line);
    }
    return prompts;
  }

  std::unique_ptr<testing::SimulatedPad> pad_;
  std::unique_ptr<TVSKKDRini> settings_;
  TCCUtil cardUtil_;
  TPINPadDevice device_;
  std::vector<std::string> errors_;
  // Counts calls of the context's pump callback: the tests expect one for each completed PIN entry
  // and none after a pad error.
  int pumps_ = 0;
  std::function<bool(const TPickedRowOnPage&)> confirm_;
};

// The zip 55101-1234 loses its hyphen, and an expiry of month and year is turned round, 1230 to
// 3012. The flag after QV_SALE is T for the keyed card and F for the swiped one. The cases with
// expiry 0708 or 123 leave the checks out so that the text reaches the writer.
TEST_F(PageRequestsTest, CardPages) {
  RunTable({
      {"keyed purchase",
       0,
       {{"cmbPurchZip", "55101-1234"}, {"txtPurchAddress", "1 MAIN"}, {"txtPurchCVV2", "123"},
        {"txtPurchRcpt", "77"}, {"cmbPurchClerk", "CLERK1"}},
       Line({"QV_SALE", "T", "10.00", "551011234", "1 MAIN", "123", "77", "", "4111111111111111", "3012", "CLERK1"})},
      // The selected track: track 1 unless [DEFAULT] DEFAULTTRACK says otherwise.
      {"swiped purchase", 0, {{"txtPurchCC", "4111111111111111"}},
       Line({"QV_SALE", "F", "10.00", "", "", "", "", "B4111111111111111^DOE/JANE^3012101", "4111111111111111", "3012",
             ""}),
       true, kSwipe},
      {"expiry 0708 sent as 0807", 1, {{"txtRetExp", "0708"}, {"txtRetRcpt", "5"}, {"cmbRetClerk", "C"}},
       Line({"QV_RETURN", "T", "10.00", "", "4111111111111111", "0807", "", "", "", "", "5", "C"}), false},
      {"three characters sent empty", 4, {{"txtForceExp", "123"}},
       Line({"QV_FORCE", "T", "10.00", "AB1234", "", "4111111111111111", "", "", ""}), false},
      {"pre-authorisation", 5, {{"cmbPreAuthZip", "55101"}},
       Line({"QV_PREAUTH", "T", "", "10.00", "4111111111111111", "3012", "55101", "", "", "F", "", ""})},
      {"adjustment", 6, {{"cmbAdjustClerk", "C"}},
       Line({"QV_ADJUSTMENT", "4111111111111111", "3012", "10.00", "10.00", "17", "F", "C"})},
      {"void", 7, {{"txtVoidMerchantID", "0001"}},
       Line({"QV_VOID", "4111111111111111", "3012", "10.00", "17", "", "0001"})},
      // A call of unknown outcome picked for the page: its name goes after the
      // point of sale's fields.
      {"void of a picked call", 7, {{"txtVoidMerchantID", "0001"}, {"txtVoidPickedRow", "06/15/26 09:00:00"}},
       Line({"QV_VOID", "4111111111111111", "3012", "10.00", "17", "", "0001", "", "06/15/26 09:00:00"})},
      {"force of a picked call", 4, {{"txtForceExp", "123"}, {"txtForcePickedRow", "06/15/26 09:00:00"}},
       Line({"QV_FORCE", "T", "10.00", "AB1234", "", "4111111111111111", "", "", "", "", "06/15/26 09:00:00"}),
       false},
      {"a failed check writes nothing", 0, {{"txtPurchAmt", ""}}, ""},
  });
}

// The void or force of a picked call of unknown outcome asks, once the page's
// checks passed, whether it may still go: told the row changed, the owner who
// cancels has nothing sent. A page with no pick asks nothing.
TEST_F(PageRequestsTest, APickedRowIsConfirmedBeforeItsVoidOrForceIsWritten) {
  std::vector<TPickedRowOnPage> asked;
  bool send = false;
  confirm_ = [&](const TPickedRowOnPage& picked) {
    asked.push_back(picked);
    return send;
  };
  const std::string row = "06/15/26 09:00:00";
  const Case force{"force", 4, {{"txtForceExp", "123"}, {"txtForcePickedRow", row}},
                   Line({"QV_FORCE", "T", "10.00", "AB1234", "", "4111111111111111", "", "", "", "", row}), false};
  const Case voided{"void", 7, {{"txtVoidMerchantID", "0001"}, {"txtVoidPickedRow", row}},
                    Line({"QV_VOID", "4111111111111111", "3012", "10.00", "17", "", "0001", "", row})};
  // Two rounds over two pages ask four times, in the order force, void, force, void, so entries 0
  // and 1 belong to the round answered no. In that round the expected line is empty: nothing may
  // be written.
  for (const bool yes : {false, true}) {
    send = yes;
    RunTable({{force.name, force.page, force.texts, yes ? force.line : "", false},
              {voided.name, voided.page, voided.texts, yes ? voided.line : ""}});
  }
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].kind, "F");
  EXPECT_EQ(asked[0].pickedRow, row);
  EXPECT_EQ(asked[0].card, "4111111111111111");
  EXPECT_EQ(asked[0].amount, "10.00");
  EXPECT_EQ(asked[0].merchantId, "");
  EXPECT_EQ(asked[1].kind, "V");
  EXPECT_EQ(asked[1].merchantId, "0001");
  asked.clear();
  // send is still true here, so these cases look for the question itself. An empty pick counts as
  // none and adds no trailing fields, and the emptied amount stops the void before it can ask.
  RunTable({{"no pick", 4, {{"txtForceExp", "123"}, {"txtForcePickedRow", ""}},
             Line({"QV_FORCE", "T", "10.00", "AB1234", "", "4111111111111111", "", "", ""}), false},
            {"a failed check asks nothing", 7, {{"txtVoidPickedRow", row}, {"txtVoidAmt", ""}}, ""}});
  EXPECT_TRUE(asked.empty());
}

// The verification type decides which boxes are used. Type 1 sends today's date from the held
// clock, type 2 the date box, types 8 and 9 no date but a class, 1 for personal and 2 for
// business, with the check number; type 9 leaves out the state too. Type 0 writes nothing even
// with the checks skipped.
TEST_F(PageRequestsTest, CheckPageByVerificationType) {
  const std::vector<std::pair<std::string, std::string>> micr = {{"txtCheckCustID", "123456789 1234567890 1234"}};
  RunTable({
      {"type 1: today", 8, micr, Line({"QV_CHECK", "?", "10.00", "123456789 1234567890 1234", "061526", "MN", "", "",
                                      "", ""}),
       true, "", 1},
      {"type 2: date of birth", 8, {}, Line({"QV_CHECK", "?", "10.00", "D1234567", "010280", "MN", "", "", "", ""}),
       true, "", 2},
      {"type 8: personal", 8, {{"cmbCheckType", "Personal"}},
       Line({"QV_CHECK", "?", "10.00", "D1234567", "", "MN", "1", "1001", "", ""}), true, "", 8},
      {"type 9: business", 8, {{"cmbCheckType", "Business"}, {"txtCheckCustID", "1 2 3"}},
       Line({"QV_CHECK", "?", "10.00", "1 2 3", "", "", "2", "1001", "", ""}), true, "", 9},
      {"type 0: nothing", 8, {}, "", false, "", 0},
  });
}

// In the multiple issue, amounts go out in cents: 19.99 becomes 1999. The list keeps a place for
// its empty last row, hence the trailing semicolons and a count of 2. In the range the last digit
// of an account is not part of its serial, so 6035710001234 to 6035710001290 runs from serial 123
// to 129: seven cards, with 115 written seven times but just the two end accounts named.
TEST_F(PageRequestsTest, GiftPages) {
  const std::string account = "6035710001234";
  const std::pair<std::string, std::string> count = {"cmbGFMultiType", "Count"};
  RunTable({
      {"issue", 10, {{"txtGFIssueReceipt", "9"}, {"cmbGFIssueClerk", "C"}},
       Line({"GCISSUE", account, "M", "10.00", "9", "C", "QUORLEN"})},
      {"activate", 9, {}, Line({"GCACTIVATE", account, "M", "10.00", "", "", "QUORLEN"})},
      {"redeem", 11, {}, Line({"GCREDEEM", account, "M", "10.00", "", "", "QUORLEN"})},
      {"return", 12, {}, Line({"GCRETURN", account, "M", "10.00", "", "", "QUORLEN"})},
      {"adjustment", 13, {{"txtGFAdjAmount", "-5.00"}}, Line({"GCADJUST", account, "M", "-5.00", "A", "", "",
                                                                "QUORLEN"})},
      {"balance sends no receipt", 15, {{"cmbGFBalanceClerk", "C"}},
       Line({"GCBALANCE", account, "M", "", "C", "QUORLEN"})},
      {"void sends no receipt", 14, {}, Line({"GCQVVOID", account, "M", "3", "445", "17", "", "", "QUORLEN"})},
      {"replace", 16, {}, Line({"GCREPLACE", account, "6035710005678", "M", "", "", "QUORLEN"})},
      {"combine", 17, {}, Line({"GCCOMBINE", account, "6035710005678", "M", "", "", "QUORLEN"})},
      {"multiple issue by count", 18, {count, {"txtGFMultiCountAmount", "19.99"}},
       Line({"GCMULTIISSUE", account, "M", "C", "1", "5", "1999", "", "", "QUORLEN"})},
      {"by list with an empty last row", 18, {{"cmbGFMultiType", "List"}},
       Line({"GCMULTIISSUE", "6035710001234;", "M;", "L", "2", "2", "1115;", "", "", "QUORLEN"}), false, "", 2,
       {{"6035710001234", "11.15"}, {"", ""}}},
      {"by a range of seven", 18,
       {{"cmbGFMultiType", "Range"}, {"txtGFMultiRangeEnd", "6035710001290"}, {"txtGFMultiRangeAmount", "1.15"}},
       Line({"GCMULTIISSUE", "6035710001234;6035710001290", "M;M", "R", "2", "7", "115;115;115;115;115;115;115", "",
             "", "QUORLEN"})},
      {"another type text", 18, {{"cmbGFMultiType", "Other"}}, ""},
  });
}

TEST_F(PageRequestsTest, DebitPagesEnterThePinFirst) {
  RunTable({
      {"purchase of 10.00 with 5.00 cash back", 2,
       {{"txtDebitPurchCashBack", "5.00"}, {"txtDebitPurchReceipt", "8"}, {"cmbDebitPurchClerk", "C"}},
       Line({"QV_DEBITSALE", "4111111111111111=3012101", "PINBLOCK0011", "KSN00042", "15.00", "5.00", "C", "8"}),
       true, kSwipe},
      {"return", 3, {}, Line({"QV_DEBITRETURN", "4111111111111111=3012101", "PINBLOCK0011", "KSN00042", "10.00", "",
                              ""}),
       true, kSwipe},
  });
  const auto prompts = PinPrompts();
  ASSERT_EQ(prompts.size(), 2u);
  // owner=119 is the 0x77 given to the context in Submit; readCard=0 follows from the card box
  // already holding a number.
  EXPECT_NE(prompts[0].find("owner=119 amount=\"15.00\" readCard=0"), std::string::npos) << prompts[0];
  EXPECT_NE(prompts[0].find("card=\"4111111111111111\""), std::string::npos) << prompts[0];
  EXPECT_NE(prompts[1].find("amount=\"10.00\" readCard=0"), std::string::npos) << prompts[1];
  EXPECT_EQ(pumps_, 2);
  EXPECT_TRUE(errors_.empty());
}

// With an empty card box the pad is told to read the card, and its number is written back to the
// page. The request still carries track 2 of the swipe held in cardUtil_, which is why the two
// numbers here differ.
TEST_F(PageRequestsTest, DebitPadReadsTheCardIntoAnEmptyBox) {
  root_.Write("pinpad.script", "card=5454545454545454\npin_block=P1\nksn=K1\n");
  TMapPage page;
  bool result = false;
  const std::string line =
      Submit({"", 2, {{"txtDebitPurchCardScan", ""}, {"txtDebitPurchCashBack", "0.00"}}, "", false, kSwipe}, page,
             result);
  EXPECT_TRUE(result);
  EXPECT_EQ(line, Line({"QV_DEBITSALE", "4111111111111111=3012101", "P1", "K1", "10.00", "0.00", "", ""}));
  EXPECT_EQ(page.texts["txtDebitPurchCardScan"], "5454545454545454");
  const auto prompts = PinPrompts();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("readCard=1"), std::string::npos) << prompts[0];
}

TEST_F(PageRequestsTest, PadErrorShowsItsTextAndWritesNothing) {
  root_.Write("pinpad.script", "result.PINDevice_PromptAll=12\nmessage.12=Customer cancelled\n");
  TMapPage page;
  // Starts as true so that the false below must come from SubmitPage.
  bool result = true;
  EXPECT_EQ(Submit({"", 3, {}, "", true, kSwipe}, page, result), "");
  EXPECT_FALSE(result);
  EXPECT_EQ(errors_, std::vector<std::string>{"Debit PIN Pad Error:\n\nCustomer cancelled"});
  EXPECT_EQ(pumps_, 0);
}

// In binary floating point 0.10 + 0.20 is slightly above 0.30, and 1.15 times 100 falls just below
// 115, where cutting off the fraction would lose a cent. An empty cash back counts as zero.
TEST(DebitTotalTest, ExactCents) {
  EXPECT_EQ(DebitTotal("10.00", "5.00"), "15.00");
  EXPECT_EQ(DebitTotal("1.15", "0.00"), "1.15");
  EXPECT_EQ(DebitTotal("0.10", "0.20"), "0.30");
  EXPECT_EQ(DebitTotal("19.99", ""), "19.99");
}

}  // namespace
}  // namespace quorlen
