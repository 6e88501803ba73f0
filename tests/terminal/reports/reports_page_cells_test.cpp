// The cells of the gift and EFSNet grids of the reports window, as tables of
// rows and the texts they show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/reports/reports_efsnet_pages.h"
#include "terminal/reports/reports_gift_pages.h"

namespace quorlen {
namespace {

// Formats sample rows through the column tables of the gift and EFSNet grids and compares the
// texts. Each table is an array of columns, and a column pairs a heading with a function from the
// row to its cell text. Cells and Headings walk such a table in grid order, so the expected lists
// also fix the order of the columns. The last test ties the headings to those of the window's page
// table, which are kept separately.
template <typename Row, std::size_t N>
std::vector<std::string> Cells(const std::array<TCellColumn<Row>, N>& columns, const Row& row) {
  std::vector<std::string> cells;
  for (const auto& column : columns) cells.push_back(column.cell(row));
  return cells;
}
// Copies the headings into strings so that they compare by content.
template <typename Row, std::size_t N>
std::vector<std::string> Headings(const std::array<TCellColumn<Row>, N>& columns) {
  std::vector<std::string> headings;
  for (const auto& column : columns) headings.emplace_back(column.heading);
  return headings;
}

TEST(ReportsPageCellsTest, GiftDetailCells) {
  TReportGCDetailRow row;
  // Twenty raw texts in the order of the row, not of the grid: the type is text 1 but shows in
  // cell 0, and the note "by manager" is text 7 but shows near the end.
  const std::vector<std::string> texts = {"",         "SV REDEMPTION", "Swiped", "00",     "0012",   "7",
                                          "H-9",      "by manager",    "6035710000001111", "2812", "-1250",
                                          "5000",     "3750",          "20060302", "101500", "2",    "",
                                          "Ann",      "R7",            "Reg 2"};
  for (std::size_t i = 0; i < texts.size(); ++i) row.Texts[i] = texts[i];
  // Card numbers keep the first six and last four digits, and amounts are cents, with -1250 shown
  // as ($12.50). The four-digit expiry 2812 gives the blank fourth cell.
  EXPECT_EQ(Cells(kGFDetailColumns, row),
            (std::vector<std::string>{"SV REDEMPTION", "00", "603571XXXXXX1111", "", "($12.50)", "$50.00", "$37.50",
                                      "0012", "7", "03/02/06", "10:15:00", "Swiped", "H-9", "2", "Ann", "R7", "Reg 2",
                                      "by manager", ""}));
  // An expiry needs a day to be shown: 281231 and 20281231 both give 12/31/28, while 2812 and an
  // empty text give a blank cell.
  for (const auto& [expiry, shown] : std::vector<std::pair<std::string, std::string>>{
           {"281231", "12/31/28"}, {"20281231", "12/31/28"}, {"2812", ""}, {"", ""}}) {
    row.Texts[gcACCOUNTEXP] = expiry;
    EXPECT_EQ(kGFDetailColumns[3].cell(row), shown) << expiry;
  }
}

TEST(ReportsPageCellsTest, GiftActivityAndLiabilityCells) {
  const TGCActivityRow activity = {"6035710000001111", "20060301", "090000", "Ann", "SV ISSUANCE", "5000"};
  EXPECT_EQ(Cells(kGFActivityColumns, activity),
            (std::vector<std::string>{"603571XXXXXX1111", "03/01/06", "09:00:00", "Ann", "SV ISSUANCE", "$50.00"}));
  // The last amount is the sum of the five before it: 2500 - 700 + 0 + 100 - 50 = 1850. The empty
  // issue date shows as "n/a", unlike an empty gift card expiry, which stays blank.
  TGCLiabilityRow liability = {"6035710000002222", "", "2500", "-700", "0", "100", "-50", "1850"};
  EXPECT_EQ(Cells(kGFLiabilityColumns, liability),
            (std::vector<std::string>{"603571XXXXXX2222", "n/a", "$25.00", "($7.00)", "$0.00", "$1.00", "($0.50)",
                                      "$18.50"}));
  // The same row with a date set, to show that "n/a" stands for the missing date only.
  liability[glIssueDate] = "20060301";
  EXPECT_EQ(kGFLiabilityColumns[1].cell(liability), "03/01/06");
  EXPECT_EQ(Headings(kGFLiabilityColumns).back(), "Balance $");
}

TEST(ReportsPageCellsTest, EfsNetCells) {
  TConcordTransRptColumn row;
  row.TransactionType = "CreditCardCharge";
  row.AccountNumber = "4111111111111111";
  row.CardLogo = "VISA";
  row.TransactionStatus = "Approved";
  // Amounts from the service are in dollars, so 12.5 is $12.50; in the gift rows above they are
  // cents. An empty amount counts as zero and shows $0.00.
  row.TransactionAmount = "12.5";
  row.CashBackAmount = "";
  row.OriginalTransactionAmount = "99999999999999999999";  // beyond the currency range: as sent
  row.TransactionID = "T1";
  row.OriginalTransactionID = "T0";
  row.AVSResponseCode = "Y";
  row.CVVResponseCode = "M";
  row.ReferenceNumber = "R1";
  row.CashierNumber = "Ann";
  row.TransactionDate = "070301";
  row.TransactionTime = "101500";
  EXPECT_EQ(Cells(kConcordDetailColumns, row),
            (std::vector<std::string>{"CreditCardCharge", "411111XXXXXX1111", "VISA", "Approved", "$12.50", "$0.00",
                                      "99999999999999999999", "T1", "T0", "Y", "M", "R1", "Ann", "03/01/07",
                                      "10:15:00"}));
  // The counts pass through as they are; only the last text is an amount, again in dollars, so
  // -4.5 becomes ($4.50).
  const TConcordTotalsRptColumn totals = {"Credit Settlement Totals", "3", "2", "0", "1", "0", "0", "-4.5"};
  EXPECT_EQ(Cells(kConcordTranTotalsColumns, totals),
            (std::vector<std::string>{"Credit Settlement Totals", "3", "2", "0", "1", "0", "0", "($4.50)"}));
  // These figures are in cents, unlike those of the detail and the transaction totals: 1500 is
  // $15.00.
  const TReportConcordCCTotalsColumn cards = {"VISA", "CreditCardCharge", "2", "1500", "750", "Ann"};
  EXPECT_EQ(Cells(kConcordCCTotalsColumns, cards),
            (std::vector<std::string>{"VISA", "CreditCardCharge", "2", "$15.00", "$7.50", "Ann"}));
  // Texts 8 and 9 are 7 and 3 cents but show as $0.03 and then $0.07: the grid swaps the last two
  // columns of the row.
  const TConcordCCTotalsByDayColumn day = {"20070301", "100", "90", "50", "40", "10", "0", "0", "7", "3"};
  EXPECT_EQ(Cells(kConcordCCTotalsByDayColumns, day),
            (std::vector<std::string>{"03/01/07", "$1.00", "$0.90", "$0.50", "$0.40", "$0.10", "$0.00", "$0.00",
                                      "$0.03", "$0.07"}));
  // Confirms the swap from the heading side: grid column 8 is JCB, which takes its amount from
  // text 9.
  EXPECT_EQ(Headings(kConcordCCTotalsByDayColumns)[8], "JCB");
}

// The cell tables name the columns the window's page table heads the grids with.
TEST(ReportsPageCellsTest, TheCellTablesFollowTheGridHeadings) {
  const auto expect = [](TReportPage page, const std::vector<std::string>& headings) {
    const std::vector<const char*>& table = ReportPageInfo(page).headings;
    // The table holds char pointers, which would compare by address, so they are turned into
    // strings first. Order and number of headings must match too.
    EXPECT_EQ(std::vector<std::string>(table.begin(), table.end()), headings) << GridName(page);
  };
  expect(TReportPage::GFDetail, Headings(kGFDetailColumns));
  expect(TReportPage::GFActivity, Headings(kGFActivityColumns));
  expect(TReportPage::GFLiability, Headings(kGFLiabilityColumns));
  expect(TReportPage::ConcordDetail, Headings(kConcordDetailColumns));
  expect(TReportPage::ConcordTranTotals, Headings(kConcordTranTotalsColumns));
  expect(TReportPage::ConcordCCTotals, Headings(kConcordCCTotalsColumns));
  expect(TReportPage::ConcordCCTotalsByDay, Headings(kConcordCCTotalsByDayColumns));
}

}  // namespace
}  // namespace quorlen
