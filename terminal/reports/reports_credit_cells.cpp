/*
 * Builds the sources that six report grids paint from, pairing each report's row cursor with one
 * cell function per column. A source holds a reference to its report rather than copies of rows,
 * so texts are fetched and formatted each time RowTexts is called, and the report must outlive the
 * source. The order of the cells is the order of the grid's columns and has to match the heading
 * lists in reports_window_pages.cpp. The card-number rule and the audit entry of the detail page
 * are worked out here too.
 */
#include "terminal/reports/reports_credit_cells.h"

#include "common/base/text_helpers.h"
#include "common/reports/report_cc_totals.h"
#include "common/reports/report_detail_items.h"
#include "common/reports/report_tran_totals.h"
#include "common/settings/settings_helpers.h"
#include "common/users/security.h"
#include "terminal/reports/report_analysis.h"
#include "terminal/reports/report_cc_totals_by_day.h"
#include "terminal/reports/report_checks.h"
#include "terminal/reports/reports_cell_formats.h"

namespace quorlen {

namespace {

using F = TCellFormat;

// Both lambdas capture the report by reference, so a reload of the same report object shows up at
// the next paint without a new source. The cells are moved in, as each source owns its own set.
template <class Report, class Cursor>
std::unique_ptr<TGridSource> CursorSource(Report& report, std::vector<typename TCellTableSource<Cursor>::TCell> cells) {
  return MakeCellTableSource<Cursor>([&report] { return report.Count(); },
                                     [&report](int row) -> const Cursor& { return report.GetItem(row); },
                                     std::move(cells));
}

// The totals grids of the transaction totals and the card totals: the
// cursor's six texts, the numbers formatted.
template <class Report, class Cursor>
std::unique_ptr<TGridSource> TotalsSource(Report& report) {
  // The place in this list is the grid column and the number is the cursor's text; an entry
  // without a format, such as {5}, is shown as held.
  return CursorSource<Report, Cursor>(
      report, TextCells<Cursor>({{0}, {1}, {2, F::Count}, {3, F::Pennies}, {4, F::Pennies}, {5}}));
}

}  // namespace

bool MayShowFullCardNumbers(const TSecurity& rights) {
  return rights.EnableAllUserSecurity && rights.ShowFullCCNumbers;
}

// The flag is read through the pointer each time a row is painted, so changing it switches the
// account column without rebuilding the source. The pointer must not be null and must stay valid
// as long as the source is used.
std::unique_ptr<TGridSource> DetailGridSource(TReportDetailItems& report, const bool* showFullNumbers) {
  using Cursor = TReportDetailItemsColumn;
  using Cell = TCellTableSource<Cursor>::TCell;
  // The returned cell copies the column and the format, because it runs long after this function
  // has returned.
  const auto text = [](TDetailColumn c, F format = F::Text) -> Cell {
    return [c, format](const Cursor& row) { return FormatCell(row[c], format); };
  };
  std::vector<Cell> cells = {
      text(dcTRANTYPE),
      [showFullNumbers](const Cursor& row) {
        return *showFullNumbers ? row[dcACCOUNT] : MaskAccountMiddle(row[dcACCOUNT]);
      },
      DetailCardCode,
      DetailExpiry,
      DetailResultText,
      text(dcACTIONCODE),
      DetailApprovedPennies,
      [](const Cursor& row) { return BatchAmountHidden(row) ? std::string() : FormatPennies(row[dcBATCHAMOUNT]); },
      text(dcITEMNUM),
      text(dcBATCHNUM),
      text(dcAPPROVALCODE),
      text(dcKEYED),
      text(dcAVSRESULT),
      text(dcCVV2RESULT),
      text(dcCUSTOMRCPT),
      text(dcCUSTOMCLERK),
      text(dcDATE, F::Date),
      text(dcTIME, F::Time),
      // Last, so that the sort lists still name the columns before them.
      DetailUnknownPennies,
      DetailStateNote,
  };
  // This cursor is fetched with GetColumn, whereas CursorSource calls GetItem, so the source is
  // made directly.
  return MakeCellTableSource<Cursor>([&report] { return report.Count(); },
                                     [&report](int row) -> const Cursor& { return report.GetColumn(row); },
                                     std::move(cells));
}

std::unique_ptr<TGridSource> TranTotalsGridSource(TReportTranTotals& report) {
  return TotalsSource<TReportTranTotals, TReportTranTotalsColumn>(report);
}

std::unique_ptr<TGridSource> CCTotalsGridSource(TReportCCTotals& report) {
  return TotalsSource<TReportCCTotals, TReportCCTotalsColumn>(report);
}

std::unique_ptr<TGridSource> CCTotalsByDayGridSource(TReportCCTotalsByDay& report) {
  // The cursor already holds JCB at 9 and Debit at 8, as the grid shows them.
  return CursorSource<TReportCCTotalsByDay, TReportCCTotalsByDayColumn>(
      report, TextCells<TReportCCTotalsByDayColumn>({{0, F::Date},
                                                     {1, F::Pennies},
                                                     {2, F::Pennies},
                                                     {3, F::Pennies},
                                                     {4, F::Pennies},
                                                     {5, F::Pennies},
                                                     {6, F::Pennies},
                                                     {7, F::Pennies},
                                                     {9, F::Pennies},
                                                     {8, F::Pennies}}));
}

// Each entry names the cursor text for one grid column: the fourth, for example, fills "Amount"
// from ccAmount as pennies.
std::unique_ptr<TGridSource> ChecksGridSource(TReportChecks& report) {
  return CursorSource<TReportChecks, TReportChecksColumn>(
      report, TextCells<TReportChecksColumn>({{ccTranType},
                                              {ccAccount},
                                              {ccCheckNo},
                                              {ccAmount, F::Pennies},
                                              {ccRespCode},
                                              {ccInputType},
                                              {ccClerk},
                                              {ccReceipt},
                                              {ccDate, F::Date},
                                              {ccTime, F::Time}}));
}

std::unique_ptr<TGridSource> AnalysisGridSource(TReportAnalysis& report) {
  // All 26 columns are filled, the approvals, receipt and the related
  // result too: the rows hold them and a finding is read by them. The
  // cursor carries the card numbers masked already.
  std::vector<TCellTableSource<TReportAnalysisColumn>::TCell> cells;
  // Here the grid column and the cursor's text number are the same, so one index serves both. A
  // column added to the cursor is picked up through acColumnCount but needs a heading of its own.
  for (int c = 0; c < acColumnCount; ++c) {
    F format = F::Text;
    if (c == acDate || c == acRelatedDate) format = F::Date;
    if (c == acTime || c == acRelatedTime) format = F::Time;
    // The expected batch total and the difference are held in whole cents like the other amounts;
    // a new money column must be added here or it shows as a bare number.
    if (c == acAmount || c == acBatchAmount || c == acExpected || c == acDifference || c == acRelatedAmount ||
        c == acRelatedBatchAmount)
      format = F::Pennies;
    // Captured by value: both c and format are gone by the time a cell runs.
    cells.push_back([c, format](const TReportAnalysisColumn& row) {
      return FormatCell(row.Texts[static_cast<size_t>(c)], format);
    });
  }
  return CursorSource<TReportAnalysis, TReportAnalysisColumn>(report, std::move(cells));
}

// In batch mode the two dates are ignored, otherwise the batch text is. With masked numbers and
// the batch text "12-15" the message reads "Transaction Detail Report for batch numbers 12-15".
TReportViewEntry DetailReportViewEntry(bool fullNumbers, bool batchMode, const std::string& batchText,
                                       const LocalDateTime& start, const LocalDateTime& end) {
  TReportViewEntry entry;
  entry.fullNumbers = fullNumbers;
  entry.message = fullNumbers ? "Transaction Detail Report - Viewing full CC# without masking for "
                              : "Transaction Detail Report for ";
  if (batchMode) {
    entry.message += "batch numbers " + batchText;
  } else {
    entry.message +=
        "date range " + FormatDateTime("mm-dd-yyyy", start) + " to " + FormatDateTime("mm-dd-yyyy", end);
  }
  return entry;
}

}  // namespace quorlen
