#pragma once
// The EFSNet pages of the reports window without their widgets: the cells of
// the four grids by column, what each page hands its report object and which
// query it runs, the fresh connections every reload starts with, and the
// texts of the pages' messages. Accounts are shown masked, as the reports'
// printed and exported forms show them.
#include <array>
#include <string>

#include "common/reports/concord_cc_totals_by_day_report.h"
#include "common/reports/concord_cc_totals_report.h"
#include "common/reports/concord_report.h"
#include "platform/clock.h"
#include "terminal/reports/reports_gift_pages.h"

namespace quorlen {

inline constexpr const char* kErrorQueryingReport = "Error Querying Report:  ";
inline constexpr int kConcordDetailLimit = 10000;
inline constexpr const char* kConcordDetailLimitMessage =
    "The maximum limit of 10,000 records was returned from the host.  Some transaction may be missing from the "
    "report.";

extern const std::array<TCellColumn<TConcordTransRptColumn>, 15> kConcordDetailColumns;
extern const std::array<TCellColumn<TConcordTotalsRptColumn>, 8> kConcordTranTotalsColumns;
extern const std::array<TCellColumn<TReportConcordCCTotalsColumn>, 6> kConcordCCTotalsColumns;
extern const std::array<TCellColumn<TConcordCCTotalsByDayColumn>, 10> kConcordCCTotalsByDayColumns;

// The four report objects of the EFSNet pages.
struct TConcordReports {
  TConcordReport& Detail;
  TConcordReport& TranTotals;
  TConcordCCTotalsReport& CCTotals;
  TConcordCCTotalsByDayReport& CCTotalsByDay;
};

enum class TConcordPage { Detail, TranTotals, CCTotals, CCTotalsByDay };

// What a page's filter row says: its two dates, the store selector's text
// and the clerk filter (empty for every clerk; the detail page has none).
struct TConcordPageFilter {
  LocalDateTime Start;
  LocalDateTime End;
  std::string Store;
  std::string Clerk;
};

// Every EFSNet report object drops its connection and makes a fresh one at
// its next query.
void ResetConcordConnections(TConcordReports& reports);

// Hands the filter to the page's report object and runs its query. True on
// success; false with the message to show ("Error Querying Report:  " and
// the report's error text).
bool RunConcordQuery(TConcordPage page, const TConcordPageFilter& filter, TConcordReports& reports,
                     std::string& message);

// True when the detail report holds as many rows as the host gives at most,
// so some may be missing.
inline bool ConcordDetailAtLimit(const TConcordReport& detail) { return detail.RowCount == kConcordDetailLimit; }

// Sorts the EFSNet detail rows by the three sort lists' item indexes.
void SortConcordDetailItems(TConcordReport& report, int sort1, int sort2, int sort3);

}  // namespace quorlen
