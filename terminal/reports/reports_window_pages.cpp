/*
 * Holds the fixed data that describes the pages of the reports window: one record per page with
 * its tab, captions, filter kind and grid headings, and the item texts of the sort and grouping
 * lists. ReportPageInfo finds a record by the page's enum value, and GridName builds on that
 * record. Which credit pages are grouped and prepared depends on the efsnetCredit flag, while the
 * gift pages come either way. The tables are built at their first use and shared from then on, so
 * the references handed out stay valid.
 */
#include "terminal/reports/reports_window_pages.h"

#include <array>

#include "common/settings/vskkdr_ini.h"

namespace quorlen {

namespace {

using P = TReportPage;
using Filter = TPageFilter;

// The rows must stand in the order of the TReportPage values, because ReportPageInfo uses the
// value as the index and does not look at the page named in the row. The headings at the end of a
// row must follow the order of that page's cell functions, which are kept in other files; a
// heading moved here alone would stand over another column's texts.
const std::array<TReportPageInfo, kReportPageCount>& PageTable() {
  static const std::array<TReportPageInfo, kReportPageCount> table = {{
      {P::Detail, "TabDetail", "Transaction Detail", "Detail", 1027,
       "Displays all items in the current transaction file", Filter::Button, false, true, "lblDetailMerchant", false, 60,
       {"Trans Type", "CC #", "CC Type", "Exp (MMYY)", "Result", "Result Code", "Amount $", "Batch Tot $", "Item #",
        "Batch #", "Appr. Code", "CC Entry", "AVS", "CV", "Receipt #", "Clerk ID", "Date", "Time", "Unknown $", "Note"}},
      {P::TranTotals, "TabTranTotals", "Transaction Totals", "TranTotals", 1028,
       "Displays transaction totals for the current transaction file", Filter::Button, false, true,
       "lblTranTotalsMerchant", false, 110,
       {"Transaction Type", "Card Type", "Count", "Total $", "Average $", "Group"}},
      {P::CCTotals, "TabCCTotals", "Credit Card Totals", "CCTotals", 1029,
       "Displays credit card totals for the current transaction file", Filter::Button, false, true, "lblCCTotalsMerchant",
       false, 110, {"Card Type", "Transaction Type", "Count", "Total $", "Average $", "Group"}},
      {P::CCTotalsByDay, "TabCCTotalsByDay", "CC Totals By Day", "CCTotalsByDay", 1030,
       "Displays credit card totals by day for the current transaction file", Filter::Button, false,
       true, "lblCCTotalsByDayMerchant", false, 95,
       {"Date", "All Cards", "VISA & Mastercard", "VISA", "Mastercard", "Discover", "American Express", "Diners Club",
        "JCB", "Debit"}},
      {P::TWLChecks, "TabTWLChecks", "Checks Detail", "TWLChecks", 0,
       "Displays all checks in the current transaction file", Filter::Button, false, true,
       "lblTWLChecksMerchant", false, 95,
       {"Tran Type", "Account", "Check No", "Amount", "Resp Code", "Input Type", "Clerk", "Receipt", "Date",
        "Time"}},
      {P::Analyze, "tabAnalyze", "Batch Total Analysis", "Analysis", 0,
       "Displays the batch total analysis of the current transaction file", Filter::Button, false, true, nullptr,
       false, 60,
       {"Trans Type", "CC #", "Result", "Item #", "Batch #", "Date", "Time", "Amount $", "Batch Tot $", "Approval",
        "Receipt", "Expected Batch Tot $", "Batch Difference $", "Problem Description", "Suggested Fix",
        "*Trans Type", "*CC #", "*Result", "*Item #", "*Batch #", "*Date", "*Time", "*Amount $", "*Batch Tot $",
        "Approval", "*Receipt #"}},
      {P::GFDetail, "TabGFDetail", "Gift Transaction Detail", "GFDetail", 1032,
       "Displays all gift card items in the current transaction file", Filter::Button, true, false,
       nullptr, false, 60,
       {"Tran Type", "Resp Code", "Account", "Exp", "Amount $", "Prev Balance $", "Curr Balance $", "Batch #",
        "Batch Ref #", "Date", "Time", "Input Type", "Trans ID", "Register", "Clerk", "Receipt", "Custom",
        "Comment", "Unknown $"}},
      {P::GFActivity, "TabGFActivity", "Gift Activity", "GFActivity", 1033,
       "Displays gift card activity for the current transaction file", Filter::Button, true, false, nullptr,
       false, 95, {"Account", "Date", "Time", "Clerk", "Tran Type", "Amount"}},
      {P::GFLiability, "TabGFLiability", "Gift Outstanding Liability", "GFLiability", 0,
       "Displays the outstanding balance of each gift card in the current transaction file", Filter::Button, false,
       false, nullptr, false, 95,
       {"Account", "Date", "Issue $", "Redeem $", "Void $", "Adjust $", "Return $", "Balance $"}},
      {P::RequestFileLog, "tabRequestFileLog", "Request File Log", "ReqFileLog", 0,
       "Displays the request file log", Filter::None, false, false,
       nullptr, false, 0, {}},
      {P::ConcordDetail, "TabConcordDetail", "Transaction Detail", "ConcordDetail", 0,
       "Displays all items of the stored EFSNet transactions", Filter::Label, false,
       false, "lblConcordTranMerchant", false, 60,
       {"Transaction Type", "Account", "CC Type", "Status", "Amount $", "Cash Back $", "Original $", "Trans ID",
        "Orig Trans ID", "AVS", "CV", "Reference #", "Clerk", "Date", "Time"}},
      {P::ConcordTranTotals, "TabConcordTransTotals", "Transaction Totals", "ConcordTranTotals", 0,
       "Displays transaction totals of the stored EFSNet transactions",
       Filter::Label, false, false, "lblConcordTranTotalsMerchant", true, 110,
       {"Transaction Type", "Transaction Cnt", "Approved Cnt", "Used Cnt", "Declined Cnt", "Error Cnt",
        "Pending Cnt", "Approved $"}},
      {P::ConcordCCTotals, "TabConcordCCTotals", "CC Totals", "ConcordCCTotals", 0,
       "Displays credit card totals of the stored EFSNet transactions", Filter::Label, false, false,
       "lblConcordCCTotalsMerchant", true, 110,
       {"Card Type", "Transaction Type", "Count", "Total $", "Average $", "Group"}},
      {P::ConcordCCTotalsByDay, "TabConcordCCTotalsByDay", "CC Totals By Day", "ConcordCCTotalsByDay", 0,
       "Displays credit card totals by day of the stored EFSNet transactions",
       Filter::Label, false, false, "lblConcordCCTotalsByDayMerchant", true, 110,
       {"Date", "All Cards", "VISA & Mastercard", "VISA", "Mastercard", "Discover", "American Express", "Diners Club",
        "JCB", "Debit"}},
  }};
  return table;
}

}  // namespace

// The page must be one of the kReportPageCount listed values, since it is used as an index as it
// stands.
const TReportPageInfo& ReportPageInfo(TReportPage page) { return PageTable()[static_cast<size_t>(page)]; }

std::string GridName(TReportPage page) {
  const TReportPageInfo& info = ReportPageInfo(page);
  // A default column width of 0 marks a page without a grid, which gets an empty name. Otherwise a
  // stem of "Detail" gives "gridDetail".
  return info.defaultColumnWidth == 0 ? std::string() : std::string("grid") + info.stem;
}

bool EFSNetGift(const TVSKKDRini& settings) { return settings.GiftCardProcessor == 1; }

// Each result lists the group's pages and then names the first of them once more. The gift group
// returns before efsnetCredit is looked at; any other group counts as credit.
TPageGroupView PageGroupPages(TPageGroup group, bool efsnetCredit) {
  // The liability page is offered as the gift group's third tab.
  if (group == TPageGroup::Gift) return {{P::GFDetail, P::GFActivity, P::GFLiability}, P::GFDetail};
  if (efsnetCredit)
    return {{P::ConcordDetail, P::ConcordTranTotals, P::ConcordCCTotals, P::ConcordCCTotalsByDay}, P::ConcordDetail};
  return {{P::Detail, P::TranTotals, P::CCTotals, P::CCTotalsByDay, P::TWLChecks}, P::Detail};
}

// Neither page belongs to a group that PageGroupPages returns, so switching groups cannot settle
// whether they are shown.
bool KeepsOwnVisibility(TReportPage page) { return page == P::Analyze || page == P::RequestFileLog; }

// Without EFSNet credit this gives six credit pages and three gift pages, nine in all; with it,
// the three gift pages and then four EFSNet pages, seven in all. The analysis page is included
// although no group lists it, and the request file log is in neither result.
std::vector<TReportPage> PreparedPages(bool efsnetCredit) {
  std::vector<TReportPage> pages;
  if (!efsnetCredit) pages = {P::Detail, P::CCTotals, P::CCTotalsByDay, P::TranTotals, P::Analyze, P::TWLChecks};
  for (TReportPage page : {P::GFDetail, P::GFActivity, P::GFLiability}) pages.push_back(page);
  if (efsnetCredit)
    for (TReportPage page : {P::ConcordDetail, P::ConcordTranTotals, P::ConcordCCTotals, P::ConcordCCTotalsByDay})
      pages.push_back(page);
  return pages;
}

// The list has one item or two, so code that reads a position in it has to allow for both lengths.
std::vector<std::string> NavigationItems(bool efsnetGift) {
  if (efsnetGift) return {"Credit/Gift Cards"};
  return {"Credit Cards", "Gift Cards"};
}

// The position of an item is what counts: after the first entry, item n stands for grid column n,
// so 7 is "Amount $" in both. The wording may differ from the heading, as "Expiration" does from
// "Exp (MMYY)". The grid's last two columns, "Unknown $" and "Note", have no item.
const std::vector<std::string>& DetailSortItems() {
  static const std::vector<std::string> items = {
      kNoSortItem, "Tran Type",   "Credit Card #", "CC Type",  "Expiration", "Result",    "Result Code",
      "Amount $",  "Batch Total $", "Item #",      "Batch #",  "Approval Code", "CC Entry", "AVS",
      "CVC\\CVV2", "Receipt #",   "Clerk ID",      "Date",     "Time"};
  return items;
}

// Follows the gift detail grid in the same way, 18 columns after the first entry; only the last
// column, "Unknown $", is left out.
const std::vector<std::string>& GFSortItems() {
  static const std::vector<std::string> items = {
      kNoSortItem, "Tran Type", "Resp Code", "Account", "Exp",        "Amount $", "Prev Balance $",
      "Curr Balance $", "Batch #", "Batch Ref #", "Date", "Time",     "Input Type", "Trans ID",
      "Register",  "Clerk",     "Receipt",   "Custom",  "Comment"};
  return items;
}

// All 15 grid columns have an item here. Item 12 is worded "Receipt #" but sorts the column headed
// "Reference #".
const std::vector<std::string>& ConcordDetailSortItems() {
  static const std::vector<std::string> items = {
      kNoSortItem,  "Transaction Type", "Account #", "CC Type",   "Status", "Amount $", "Cashback $", "Original $",
      "Transaction ID", "Original Tran ID", "AVS",   "CV",        "Receipt #", "Clerk", "Date",     "Time"};
  return items;
}

// GroupByColumn compares these texts exactly, so a reworded item must be changed there too or it
// falls back to no grouping.
const std::vector<std::string>& GroupByItems() {
  static const std::vector<std::string> items = {kNoGroupingItem, "CC Entry", "Clerk", "Register"};
  return items;
}

// Gives the column number to group by, or -1 for no grouping. Item 0 is settled by its index
// alone; every other item goes by its text, so the order of the list can change freely after the
// first entry. Index 2 with "Clerk" gives 25, while a text that is not in the table, an empty one
// included, gives -1.
int GroupByColumn(int itemIndex, const std::string& itemText) {
  if (itemIndex == 0) return -1;
  static const std::array<std::pair<const char*, int>, 4> columns = {
      {{"CC Entry", 2}, {"Clerk", 25}, {"Register", 27}, {"Date", 9}}};
  for (const auto& [text, column] : columns)
    if (itemText == text) return column;
  return -1;
}

}  // namespace quorlen
