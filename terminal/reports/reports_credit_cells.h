#pragma once
// The first processor's six report grids of the reports window: their cells
// by column over the reports' row cursors, the card-number rule of the
// detail grid and the report-view entry of the detail page.
#include <memory>
#include <string>

#include "platform/clock.h"
#include "terminal/reports/reports_grid_source.h"

namespace quorlen {

class TReportAnalysis;
class TReportCCTotals;
class TReportCCTotalsByDay;
class TReportChecks;
class TReportDetailItems;
class TReportTranTotals;
class TSecurity;

// Full card numbers only for a user whose record has user security on and
// the right to see them.
bool MayShowFullCardNumbers(const TSecurity& rights);

// The detail grid; "CC #" in full while *showFullNumbers is true, else with
// only the first six and last four digits in clear.
std::unique_ptr<TGridSource> DetailGridSource(TReportDetailItems& report, const bool* showFullNumbers);
std::unique_ptr<TGridSource> TranTotalsGridSource(TReportTranTotals& report);
std::unique_ptr<TGridSource> CCTotalsGridSource(TReportCCTotals& report);
std::unique_ptr<TGridSource> CCTotalsByDayGridSource(TReportCCTotalsByDay& report);
std::unique_ptr<TGridSource> ChecksGridSource(TReportChecks& report);
std::unique_ptr<TGridSource> AnalysisGridSource(TReportAnalysis& report);

// The audit entry of a look at the detail: its message and whether it is a
// warning (full card numbers shown). A date-range load names its dates
// "mm-dd-yyyy"; a batch load names the batch text as typed.
struct TReportViewEntry {
  std::string message;
  bool fullNumbers = false;
};
TReportViewEntry DetailReportViewEntry(bool fullNumbers, bool batchMode, const std::string& batchText,
                                       const LocalDateTime& start, const LocalDateTime& end);

}  // namespace quorlen
