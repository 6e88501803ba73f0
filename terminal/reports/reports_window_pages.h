#pragma once
// The reports window as data: its fourteen pages with their captions, grids,
// headings, filter controls, help contexts and status texts; which pages each
// processor shows and prepares; the choice lists of the pages. The window
// binds its widgets to this table and keeps no page list of its own.
#include <string>
#include <vector>

namespace quorlen {

class TVSKKDRini;

inline constexpr const char* kReportsTitle = "Quorlen";
inline constexpr const char* kReportsWindowCaption = "Quorlen - Reports";
inline constexpr const char* kDateRangeMode = "Date Range";
inline constexpr const char* kBatchNumbersMode = "Batch Number(s)";
inline constexpr const char* kReportNotLoaded = "Report not loaded, select 'Load'...";
// A batch list with a range that could not be read: the rest is used.
inline constexpr const char* kInvalidBatchNumbers =
    "A range of batch numbers could not be read and was left out.  Write a range as first-last, two whole numbers "
    "with the last not below the first and at most 9999 batches in it, and separate batch numbers and ranges with "
    "commas (for example 12,15-18).";
inline constexpr const char* kNoSortItem = "<None>";
inline constexpr const char* kNoGroupingItem = "<No Grouping>";
inline constexpr const char* kAllClerksItem = "<ALL>";
inline constexpr const char* kTodayItem = "Today";
// The filter button's width in each mode.
inline constexpr int kDateFilterButtonWidth = 83;
inline constexpr int kBatchFilterButtonWidth = 104;

// The pages in the order of the window's page control.
enum class TReportPage {
  Detail,
  TranTotals,
  CCTotals,
  CCTotalsByDay,
  TWLChecks,
  Analyze,
  GFDetail,
  GFActivity,
  GFLiability,
  RequestFileLog,
  ConcordDetail,
  ConcordTranTotals,
  ConcordCCTotals,
  ConcordCCTotalsByDay,
};
inline constexpr int kReportPageCount = 14;

// How a page chooses its rows: a filter button with the batch mode (the
// first processor's and gift pages), the plain label "Date Range" (EFSNet),
// or no filter row at all (the request-file log).
enum class TPageFilter { Button, Label, None };

struct TReportPageInfo {
  TReportPage page;
  const char* tabName;   // "TabDetail"
  const char* caption;   // the tab's caption
  // The stem of the page's control names: btn<stem>Filter, cmb<stem>DateRange,
  // cmb<stem>Start, cmb<stem>End, lbl<stem>Start, lbl<stem>End,
  // txt<stem>Batch, cmb<stem>Merchant, cmb<stem>Clerk, grid<stem>.
  const char* stem;
  int helpContext;          // 0: none
  const char* statusText;   // the status line on this page; nullptr: an empty line
  TPageFilter filter;
  // The batch list keeps each number also as typed (gift detail, activity).
  bool batchAlsoPlain;
  // Batch mode gives the batch edit the focus (the six credit pages).
  bool focusBatchEdit;
  // The merchant (EFSNet: store) selector's label; nullptr: no selector.
  const char* merchantLabel;
  bool hasClerk;
  int defaultColumnWidth;   // 0: no grid
  std::vector<const char*> headings;
};

const TReportPageInfo& ReportPageInfo(TReportPage page);
inline int PageIndex(TReportPage page) { return static_cast<int>(page); }
inline TReportPage PageAt(int index) { return static_cast<TReportPage>(index); }
std::string GridName(TReportPage page);  // "gridDetail"; empty for the log

// ---- Processors and page groups ---------------------------------------------

// [PROCESSOR] GIFTCARD "CONCORD": gift cards through EFSNet. (The credit
// side's EFSNetCredit is the shell's, terminal/shell/settlement.h.)
bool EFSNetGift(const TVSKKDRini& settings);

enum class TPageGroup { Credit, Gift };

struct TPageGroupView {
  std::vector<TReportPage> shown;  // every other page's tab is hidden, but the
                                   // analysis and log pages keep theirs
  TReportPage active;
};
TPageGroupView PageGroupPages(TPageGroup group, bool efsnetCredit);
// True for the two pages whose tabs only their own commands show and hide.
bool KeepsOwnVisibility(TReportPage page);

// The pages the preparation prepares, in its order.
std::vector<TReportPage> PreparedPages(bool efsnetCredit);
// The navigation items: "Credit Cards" and "Gift Cards", or "Credit/Gift Cards"
// alone when gift cards go through EFSNet.
std::vector<std::string> NavigationItems(bool efsnetGift);

// ---- Choice lists ------------------------------------------------------------

const std::vector<std::string>& DetailSortItems();
const std::vector<std::string>& GFSortItems();
const std::vector<std::string>& ConcordDetailSortItems();
const std::vector<std::string>& GroupByItems();
// The detail column a totals report groups by: -1 for item 0 ("<No
// Grouping>"), else by the item's text ("CC Entry" 2, "Clerk" 25, "Register"
// 27, "Date" 9; -1 for any other text).
int GroupByColumn(int itemIndex, const std::string& itemText);
// A sort list's choice: the item index less one ("<None>" -1).
inline int SortChoice(int itemIndex) { return itemIndex - 1; }

}  // namespace quorlen
