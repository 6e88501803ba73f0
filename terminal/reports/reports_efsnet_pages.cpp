/*
 * Supplies the cells of the four EFSNet grids and runs the query behind each page. RunConcordQuery
 * copies the page's filter into that page's report object, starts the query and builds the message
 * from the report's error text; the grids then read the report's rows through the column tables.
 * The column order of each table has to match the page's headings in reports_window_pages.cpp.
 */
#include "terminal/reports/reports_efsnet_pages.h"

#include "common/base/text_helpers.h"

namespace quorlen {

namespace {

using T = TConcordTransRptColumn;
using S = TConcordTotalsRptColumn;
using C = TReportConcordCCTotalsColumn;
using B = TConcordCCTotalsByDayColumn;

// Two-digit year, month and day without separators; only the detail and transaction totals reports
// take their dates as text.
constexpr const char* kConcordDateFormat = "yymmdd";

// A dollar text of the service; one beyond the currency range is shown as the
// service sent it rather than failing the paint of the grid.
std::string Dollars(const std::string& text) {
  try {
    return FormatDollars(text);
  } catch (const std::exception&) {
    return text;
  }
}

// The member is a template argument, so each column becomes a plain function of its own.
// TCellColumn stores a function pointer, which a lambda with captures could not be turned into.
template <typename Row, std::string Row::*text>
std::string Held(const Row& row) {
  return row.*text;
}
template <typename Row, std::string Row::*text>
std::string DollarCell(const Row& row) {
  return Dollars(row.*text);
}
// For amounts held in whole cents: "1250" stands for $12.50. Unlike Dollars, it has no fallback,
// so an exception from FormatPennies reaches the caller.
template <typename Row, std::string Row::*text>
std::string Pennies(const Row& row) {
  return FormatPennies(row.*text);
}

}  // namespace

const std::array<TCellColumn<T>, 15> kConcordDetailColumns = {{
    {"Transaction Type", Held<T, &T::TransactionType>},
    {"Account", [](const T& row) { return MaskAccountMiddle(row.AccountNumber); }},
    {"CC Type", Held<T, &T::CardLogo>},
    {"Status", Held<T, &T::TransactionStatus>},
    {"Amount $", DollarCell<T, &T::TransactionAmount>},
    {"Cash Back $", DollarCell<T, &T::CashBackAmount>},
    {"Original $", DollarCell<T, &T::OriginalTransactionAmount>},
    {"Trans ID", Held<T, &T::TransactionID>},
    {"Orig Trans ID", Held<T, &T::OriginalTransactionID>},
    {"AVS", Held<T, &T::AVSResponseCode>},
    {"CV", Held<T, &T::CVVResponseCode>},
    {"Reference #", Held<T, &T::ReferenceNumber>},
    {"Clerk", Held<T, &T::CashierNumber>},
    {"Date", [](const T& row) { return FormatDateMMDDYY(row.TransactionDate); }},
    {"Time", [](const T& row) { return FormatTimeHHNNSS(row.TransactionTime); }},
}};

// The counts are shown just as the service's row holds them, without FormatCount.
const std::array<TCellColumn<S>, 8> kConcordTranTotalsColumns = {{
    {"Transaction Type", Held<S, &S::TransactionType>},
    {"Transaction Cnt", Held<S, &S::TransactionCount>},
    {"Approved Cnt", Held<S, &S::ApprovedCount>},
    {"Used Cnt", Held<S, &S::UsedCount>},
    {"Declined Cnt", Held<S, &S::DeclinedCount>},
    {"Error Cnt", Held<S, &S::ErrorCount>},
    {"Pending Cnt", Held<S, &S::PendingCount>},
    {"Approved $", DollarCell<S, &S::ApprovedAmount>},
}};

// The card totals row names its card type "Group" and its clerk group "Clerk".
const std::array<TCellColumn<C>, 6> kConcordCCTotalsColumns = {{
    {"Card Type", Held<C, &C::Group>},
    {"Transaction Type", Held<C, &C::TransactionType>},
    {"Count", Held<C, &C::Count>},
    {"Total $", Pennies<C, &C::Total>},
    {"Average $", Pennies<C, &C::Average>},
    {"Group", Held<C, &C::Clerk>},
}};

const std::array<TCellColumn<B>, 10> kConcordCCTotalsByDayColumns = {{
    {"Date", [](const B& row) { return FormatDateMMDDYY(row.Day); }},
    {"All Cards", Pennies<B, &B::AllCards>},
    {"VISA & Mastercard", Pennies<B, &B::VisaMasterCard>},
    {"VISA", Pennies<B, &B::Visa>},
    {"Mastercard", Pennies<B, &B::MasterCard>},
    {"Discover", Pennies<B, &B::Discover>},
    {"American Express", Pennies<B, &B::AmericanExpress>},
    {"Diners Club", Pennies<B, &B::Diners>},
    {"JCB", Pennies<B, &B::JCB>},
    {"Debit", Pennies<B, &B::Debit>},
}};

// Covers all four reports, whichever page is about to load.
void ResetConcordConnections(TConcordReports& reports) {
  reports.Detail.ResetConnection();
  reports.TranTotals.ResetConnection();
  reports.CCTotals.ResetConnection();
  reports.CCTotalsByDay.ResetConnection();
}

// The message is overwritten on either outcome and is empty after a success. The filter values
// stay in the report object after the call.
bool RunConcordQuery(TConcordPage page, const TConcordPageFilter& filter, TConcordReports& reports,
                     std::string& message) {
  bool ok = false;
  std::string error;
  switch (page) {
    case TConcordPage::Detail:
    case TConcordPage::TranTotals: {
      // Both pages use the same report class but separate objects, so loading one leaves the
      // other's rows alone.
      TConcordReport& report = page == TConcordPage::Detail ? reports.Detail : reports.TranTotals;
      report.BeginDate = FormatDateTime(kConcordDateFormat, filter.Start);
      report.EndDate = FormatDateTime(kConcordDateFormat, filter.End);
      // A clerk in the filter has no effect on the detail page.
      if (page == TConcordPage::TranTotals) report.SearchCashierNumber = filter.Clerk;
      report.SetStoreId(filter.Store);
      ok = page == TConcordPage::Detail ? report.Run() : report.RunTotals();
      error = report.ResultText;
      break;
    }
    case TConcordPage::CCTotals:
      reports.CCTotals.Clerk = filter.Clerk;
      reports.CCTotals.StoreId = filter.Store;
      // The card totals reports take the dates unformatted. Clerk and store are set first because
      // Load runs the query with them.
      ok = reports.CCTotals.Load(filter.Start, filter.End);
      error = reports.CCTotals.ErrorText;
      break;
    case TConcordPage::CCTotalsByDay:
      reports.CCTotalsByDay.Clerk = filter.Clerk;
      reports.CCTotalsByDay.StoreId = filter.Store;
      ok = reports.CCTotalsByDay.Load(filter.Start, filter.End);
      error = reports.CCTotalsByDay.ErrorText;
      break;
  }
  // The error text is collected after the run; a text of "timeout" gives "Error Querying Report:
  // timeout".
  message = ok ? std::string() : kErrorQueryingReport + error;
  return ok;
}

// The indexes are positions in ConcordDetailSortItems, with 0 for no sorting; index 5 is "Amount
// $", the fifth grid column.
void SortConcordDetailItems(TConcordReport& report, int sort1, int sort2, int sort3) {
  report.SortBy(SortChoice(sort1), SortChoice(sort2), SortChoice(sort3));
}

}  // namespace quorlen
