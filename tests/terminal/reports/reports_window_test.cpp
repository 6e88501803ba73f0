// The reports window's core: which pages each processor shows and prepares,
// the detail grid's cells and card-number rule, the report-view entries, the
// grouping numbers and the batch texts the loaders parse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/reports/report_detail_items.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/unknown_outcome_row.h"
#include "common/users/security.h"
#include "terminal/reports/reports_credit_cells.h"
#include "terminal/reports/reports_window_pages.h"
#include "terminal/shell/current_user.h"
#include "terminal/shell/terminal_utility.h"
#include "tests/terminal/reports/report_file_test.h"

namespace quorlen::testing {
namespace {

using P = TReportPage;

// Checks the rules behind the reports window without opening it. The first tests call plain
// functions that choose pages, sort items, grouping columns and batch numbers from their arguments
// alone. The later ones store transactions, load them into a detail report and read the cells
// through the source that feeds the grid. The right to see full card numbers comes from the
// current user, which is shared state, so the fixture resets it after each test.
TEST(ReportsWindowPagesTest, PageSetsPerCreditAndGiftProcessor) {
  struct Case {
    bool efsnetCredit;
    bool efsnetGift;
    std::vector<P> creditPages;
    P creditActive;
    std::vector<std::string> navigation;
    std::vector<P> prepared;
  };
  // Lists are compared in order, and the order of preparing differs from that of showing: the
  // transaction totals are shown second but prepared fourth.
  const std::vector<P> first = {P::Detail, P::TranTotals, P::CCTotals, P::CCTotalsByDay, P::TWLChecks};
  const std::vector<P> efsnet = {P::ConcordDetail, P::ConcordTranTotals, P::ConcordCCTotals, P::ConcordCCTotalsByDay};
  // Includes the analysis page, which no page group shows, but not the request-file log.
  const std::vector<P> firstPrepared = {P::Detail,   P::CCTotals,   P::CCTotalsByDay, P::TranTotals, P::Analyze,
                                        P::TWLChecks, P::GFDetail,  P::GFActivity,    P::GFLiability};
  // The gift pages are prepared under either credit processor; only the credit pages are
  // exchanged.
  const std::vector<P> efsnetPrepared = {P::GFDetail,          P::GFActivity,      P::GFLiability,
                                         P::ConcordDetail,     P::ConcordTranTotals, P::ConcordCCTotals,
                                         P::ConcordCCTotalsByDay};
  // The credit setting alone picks the pages, and the gift setting alone decides whether the
  // navigation has one joint entry or two.
  const std::vector<Case> cases = {
      {false, false, first, P::Detail, {"Credit Cards", "Gift Cards"}, firstPrepared},
      {false, true, first, P::Detail, {"Credit/Gift Cards"}, firstPrepared},
      {true, false, efsnet, P::ConcordDetail, {"Credit Cards", "Gift Cards"}, efsnetPrepared},
      {true, true, efsnet, P::ConcordDetail, {"Credit/Gift Cards"}, efsnetPrepared},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.efsnetCredit) + std::to_string(c.efsnetGift));
    const TPageGroupView credit = PageGroupPages(TPageGroup::Credit, c.efsnetCredit);
    EXPECT_EQ(credit.shown, c.creditPages);
    EXPECT_EQ(credit.active, c.creditActive);
    // Called with the credit setting as well, but the gift pages must be the same for both of its
    // values.
    const TPageGroupView gift = PageGroupPages(TPageGroup::Gift, c.efsnetCredit);
    EXPECT_EQ(gift.shown, (std::vector<P>{P::GFDetail, P::GFActivity, P::GFLiability}));
    EXPECT_EQ(gift.active, P::GFDetail);
    EXPECT_EQ(NavigationItems(c.efsnetGift), c.navigation);
    EXPECT_EQ(PreparedPages(c.efsnetCredit), c.prepared);
  }
  // The analysis and log pages are in none of the groups above, so switching groups must not
  // decide whether they are seen.
  EXPECT_TRUE(KeepsOwnVisibility(P::Analyze));
  EXPECT_TRUE(KeepsOwnVisibility(P::RequestFileLog));
  EXPECT_FALSE(KeepsOwnVisibility(P::GFLiability));
}

TEST(ReportsWindowPagesTest, EveryGridHasItsHeadingsAndTheSortListsNameTheColumns) {
  // The counts include the log page, which has no grid and therefore no headings and an empty grid
  // name.
  const std::vector<std::pair<P, size_t>> columns = {
      {P::Detail, 20},        {P::TranTotals, 6},        {P::CCTotals, 6},         {P::CCTotalsByDay, 10},
      {P::TWLChecks, 10},     {P::Analyze, 26},          {P::GFDetail, 19},        {P::GFActivity, 6},
      {P::GFLiability, 8},    {P::RequestFileLog, 0},    {P::ConcordDetail, 15},   {P::ConcordTranTotals, 8},
      {P::ConcordCCTotals, 6}, {P::ConcordCCTotalsByDay, 10}};
  for (const auto& [page, count] : columns) EXPECT_EQ(ReportPageInfo(page).headings.size(), count) << GridName(page);
  EXPECT_EQ(GridName(P::ConcordTranTotals), "gridConcordTranTotals");
  // The tab is spelled "Trans" where the grid has "Tran", so neither name can be derived from the
  // other.
  EXPECT_EQ(ReportPageInfo(P::ConcordTranTotals).tabName, std::string("TabConcordTransTotals"));
  EXPECT_EQ(GridName(P::RequestFileLog), "");
  // Item k + 1 of a sort list names grid column k.
  EXPECT_EQ(DetailSortItems().size(), 19u);
  // One item is the choice of no sorting, so 19 items cover 18 of the 19 gift columns.
  EXPECT_EQ(GFSortItems().size(), 19u);
  // Here 16 items cover all 15 columns.
  EXPECT_EQ(ConcordDetailSortItems().size(), 16u);
  // Item 0 means no sorting and gives -1; from there on the column is the item number less one.
  EXPECT_EQ(SortChoice(0), -1);
  EXPECT_EQ(SortChoice(1), 0);
}

TEST(ReportsWindowPagesTest, GroupByNumbers) {
  // Both the index and the text count: index 0 gives no grouping even with the text "Clerk", and
  // an unknown text gives none either. 2 and 25 are the columns the totals reports group by.
  const std::vector<std::tuple<int, std::string, int>> cases = {
      {0, "<No Grouping>", -1}, {1, "CC Entry", 2}, {2, "Clerk", 25}, {3, "Register", 27},
      {4, "Date", 9},           {0, "Clerk", -1},   {5, "Other", -1}};
  for (const auto& [index, text, column] : cases) EXPECT_EQ(GroupByColumn(index, text), column) << text;
}

// The batch texts of the loaders, padded as the reports select them.
TEST(ReportsWindowPagesTest, BatchTextsParsedAsTheLoadersDo) {
  // The old entry shows that the list is emptied even when parsing fails and nothing is added.
  std::vector<std::string> batches = {"stale"};
  EXPECT_FALSE(ParseBatchNumberList("5-3", false, batches));
  EXPECT_TRUE(batches.empty());
  // The backward range 9-8 makes the result false, but the numbers read before it stay in the
  // list: 3 and then 5 to 7, padded to four digits.
  EXPECT_FALSE(ParseBatchNumberList("3,5-7,9-8", false, batches));
  EXPECT_EQ(batches, (std::vector<std::string>{"0003", "0005", "0006", "0007"}));
}

// Adds user settings to the report fixture and puts the current user back afterwards.
class ReportsWindowCellsTest : public ReportFileTest {
 protected:
  void TearDown() override {
    // The current user outlives the test object, so without this a later test would run as user 2
    // or as the temporary user.
    ResetCurrentUser();
    ReportFileTest::TearDown();
  }
  // Users 1 and 2; user security on or off, user 2 with or without the
  // right to see full card numbers.
  static TVSKKDRini Users(bool securityOn, bool right) {
    TVSKKDRini settings;
    for (int n = 1; n <= 2; ++n) {
      TSecurity user;
      user.EnableUser = true;
      // The switch is written into both users' records, so it does not matter which of them is
      // read.
      user.EnableAllUserSecurity = securityOn;
      // User 1 never has the right, so reading the wrong slot would show up as a failed case.
      user.ShowFullCCNumbers = n == 2 && right;
      // Done before SecurityString, since the settings keep the user only as that text. User n is
      // kept at index n - 1.
      user.SetUser(UserSlotName(n));
      settings.Users[static_cast<size_t>(n - 1)] = user.SecurityString();
    }
    return settings;
  }
};

TEST_F(ReportsWindowCellsTest, FullCardNumbersOnlyWithSecurityAndTheRightNeverForTheTemporaryUser) {
  struct Case {
    bool securityOn;
    bool right;
    bool temporary;
    bool full;
  };
  // Only the first case gives full numbers. The fifth has security and the right too, yet the
  // temporary user is refused.
  const std::vector<Case> cases = {
      {true, true, false, true}, {true, false, false, false}, {false, true, false, false},
      {false, false, false, false}, {true, true, true, false}, {false, true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.securityOn) + std::to_string(c.right) + std::to_string(c.temporary));
    if (c.temporary) {
      SetCurrentUserTemporary();
    } else {
      SetCurrentUserListed(2);
    }
    const bool full = MayShowFullCardNumbers(CurrentUserRights(Users(c.securityOn, c.right)));
    EXPECT_EQ(full, c.full);
    // Uses the result of the check, so the entry in the log says that full numbers were viewed
    // exactly when they were. The dates are written as mm-dd-yyyy.
    const TReportViewEntry entry = DetailReportViewEntry(full, false, "", Day(1), Day(14));
    EXPECT_EQ(entry.fullNumbers, c.full);
    EXPECT_EQ(entry.message, c.full ? "Transaction Detail Report - Viewing full CC# without masking for date range "
                                      "03-01-2026 to 03-14-2026"
                                    : "Transaction Detail Report for date range 03-01-2026 to 03-14-2026");
  }
}

TEST_F(ReportsWindowCellsTest, BatchModeEntriesNameTheBatchText) {
  // In batch mode the two dates are passed but not mentioned; the batch text appears as typed, not
  // spread out into numbers.
  EXPECT_EQ(DetailReportViewEntry(false, true, "3,5-7", Day(1), Day(2)).message,
            "Transaction Detail Report for batch numbers 3,5-7");
  EXPECT_EQ(DetailReportViewEntry(true, true, "12", Day(1), Day(2)).message,
            "Transaction Detail Report - Viewing full CC# without masking for batch numbers 12");
}

TEST_F(ReportsWindowCellsTest, DetailCellsOfDeclinedApprovedAndPreAuthRows) {
  // The receipt as the point of sale sent it is the grid's "Receipt #".
  const auto Store = [](TQVTransactionValues v) {
    v.RECEIPTNO_RAW = v.RECEIPTNO;
    // The class name is needed because the lambda hides the inherited Store.
    ReportTest::Store(v);
  };
  TQVTransactionValues declined = Row("08:00:00", "1", "1", "1250");
  declined.RESULTCODE = "005";
  declined.DESCRIPTION = "DECLINED";
  // Three rows have a batch amount of zero, but only the approved purchase shows it as $0.00. The
  // declined row and the pre-authorisation show a blank, so the blank follows from the kind of row
  // and not from the zero.
  declined.BATCHAMT = "0";
  Store(declined);
  TQVTransactionValues approvedZero = Row("09:00:00", "1", "2", "500");
  approvedZero.BATCHAMT = "0";
  Store(approvedZero);
  TQVTransactionValues preAuth = Row("10:00:00", "7", "3", "700");
  preAuth.BATCHAMT = "0";
  Store(preAuth);
  Store(Row("11:00:00", "1", "4", "300"));

  TReportDetailItems detail;
  // Set before the load, so that the report selects the rows of this merchant.
  detail.MerchantID = "MID-1";
  detail.Load("Date Range", {}, Day(2), Day(2));
  ASSERT_EQ(detail.Count(), 4);
  bool full = false;
  // The source keeps the address of full and refers to detail rather than copying either, as the
  // end of this test relies on. Both must outlive it.
  const auto source = DetailGridSource(detail, &full);
  ASSERT_EQ(source->RowCount(), 4);
  struct Expected {
    std::string type;
    std::string result;
    std::string amount;
    std::string batchTotal;
  };
  const std::vector<Expected> rows = {{"CC Purchase", "005", "$12.50", ""},
                                      {"CC Purchase", "000", "$5.00", "$0.00"},
                                      {"CC Pre-Auth", "000", "$7.00", ""},
                                      {"CC Purchase", "000", "$3.00", "$3.00"}};
  for (int r = 0; r < 4; ++r) {
    const std::vector<std::string> cells = source->RowTexts(r);
    // ASSERT, because the checks below index as far as cell 19.
    ASSERT_EQ(cells.size(), 20u);
    EXPECT_EQ(cells[19], "") << r;  // no state to explain
    const Expected& e = rows[static_cast<size_t>(r)];
    EXPECT_EQ(cells[0], e.type) << r;
    EXPECT_EQ(cells[5], e.result) << r;
    EXPECT_EQ(cells[6], e.amount) << r;
    EXPECT_EQ(cells[7], e.batchTotal) << r;
    EXPECT_EQ(cells[1], "411111XXXXXX1111") << r;
    EXPECT_EQ(cells[2], "V") << r;
    EXPECT_EQ(cells[14], "R" + std::to_string(r + 1)) << r;
    EXPECT_EQ(cells[16], "03/02/26") << r;
  }
  // The flag is read each time a row is asked for, so the same source now gives the whole number
  // without being built again.
  full = true;
  EXPECT_EQ(source->RowTexts(0)[1], kReportCard);
  // A row the report no longer holds paints empty.
  detail.ClearRows();
  // Twenty empty texts rather than a read past the end, so a repaint after the rows are cleared
  // still has all its cells.
  EXPECT_EQ(source->RowTexts(0), std::vector<std::string>(20));
}

// An approved, an unknown-and-reversed and a declined sale: each amount in
// its own column, the unknown row's state in the result column (its long
// description would widen it) and its local date and time.
TEST_F(ReportsWindowCellsTest, AnUnknownOutcomeKeepsItsAmountOutOfTheApprovedColumn) {
  // The three sales have different amounts, so one shown in the wrong column or row is recognised
  // at once.
  Store(Row("08:00:00", "1", "1", "2500"));
  Store(UnknownOutcomeRow(Row("09:15:30", "1", "2", "1250"),
                          "the program ended during the host call; reversal sent; reversed"));
  TQVTransactionValues declined = Row("10:00:00", "1", "3", "700");
  declined.RESULTCODE = "005";
  declined.DESCRIPTION = "DECLINED";
  Store(declined);
  TReportDetailItems detail;
  detail.MerchantID = "MID-1";
  detail.Load("Date Range", {}, Day(2), Day(2));
  bool full = false;
  const auto source = DetailGridSource(detail, &full);
  ASSERT_EQ(source->RowCount(), 3);
  const auto& headings = ReportPageInfo(P::Detail).headings;
  // The headings are checked first, so that the cell numbers used below are known to mean these
  // columns.
  ASSERT_STREQ(headings[4], "Result");
  ASSERT_STREQ(headings[6], "Amount $");
  ASSERT_STREQ(headings[18], "Unknown $");
  ASSERT_STREQ(headings[19], "Note");
  // A declined sale still shows its $7.00 under "Amount $"; only the row with the unknown outcome
  // moves its amount to the other column and leaves the first blank.
  const struct {
    std::string result, code, amount, unknown, date, time;
  } expected[] = {{"APPROVED", "000", "$25.00", "", "03/02/26", "08:00:00"},
                  {"REVERSED", "UNK", "", "$12.50", "03/02/26", "09:15:30"},
                  {"DECLINED", "005", "$7.00", "", "03/02/26", "10:00:00"}};
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    const std::vector<std::string> cells = source->RowTexts(r);
    EXPECT_EQ(cells[4], expected[r].result);
    EXPECT_EQ(cells[5], expected[r].code);
    EXPECT_EQ(cells[6], expected[r].amount);
    EXPECT_EQ(cells[18], expected[r].unknown);
    EXPECT_EQ(cells[16], expected[r].date);
    EXPECT_EQ(cells[17], expected[r].time);
  }
}

// A check row has no card: no card type ("??") and no expiry ("0000").
TEST_F(ReportsWindowCellsTest, ACheckRowLeavesTheCardCellsBlank) {
  TQVTransactionValues check = Row("08:00:00", "200", "1", "4500");
  // Row fills in a card by default, so all four card fields have to be cleared to make a true
  // check row.
  check.ACCOUNT.clear();
  check.ACCOUNTX.clear();
  check.ACCOUNTTYPE.clear();
  check.EXPYYMM.clear();
  Store(check);
  // An ordinary card sale beside the check, to show that the cells are blank for want of a card
  // and not for every row.
  Store(Row("09:00:00", "1", "2", "2500"));
  TReportDetailItems detail;
  detail.MerchantID = "MID-1";
  detail.Load("Date Range", {}, Day(2), Day(2));
  bool full = false;
  const auto source = DetailGridSource(detail, &full);
  ASSERT_EQ(source->RowCount(), 2);
  const std::vector<std::string> checkCells = source->RowTexts(0);
  EXPECT_EQ(checkCells[0], "CH Verification");
  EXPECT_EQ(checkCells[2], "");
  EXPECT_EQ(checkCells[3], "");
  const std::vector<std::string> cardCells = source->RowTexts(1);
  EXPECT_EQ(cardCells[2], "V");
  EXPECT_EQ(cardCells[3], "1226");
}

}  // namespace
}  // namespace quorlen::testing
