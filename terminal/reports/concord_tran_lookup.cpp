/*
 * Runs a transaction search and shapes its rows for display and reprint. RefreshRows copies the
 * criteria into the report, runs it, sorts the report's own rows and formats each through GridRow
 * into Rows. The receipt record, the 40-column text and the item file are then built from such a
 * formatted row, not from the report, so they carry the masked account and the date and time as
 * shown. The column tables tie these together through the TConcordLookupColumn index.
 */
#include "terminal/reports/concord_tran_lookup.h"

#include <algorithm>

#include "common/base/text_helpers.h"
#include "platform/ascii_text.h"
#include "terminal/reports/item_report_lines.h"
#include "terminal/reports/report_file_reader.h"

namespace quorlen {

namespace {

using R = TConcordTranLookup;
using C = TConcordTransRptColumn;

// The grid's columns: heading, the report row's text and whether it is an
// amount shown as dollars.
struct TGridColumn {
  const char* heading;
  std::string C::*text;
  bool dollars;
};
// In TConcordLookupColumn order: GridRow and ConcordLookupHeadings index this table by column
// number, so a new column goes in at the same place in both.
constexpr std::array<TGridColumn, ccColumnCount> kGridColumns = {{
    {"Transaction Type", &C::TransactionType, false},
    {"Account", &C::AccountNumber, false},
    {"CC Type", &C::CardLogo, false},
    {"Status", &C::TransactionStatus, false},
    {"Amount $", &C::TransactionAmount, true},
    {"Cach Back $", &C::CashBackAmount, true},
    {"Original $", &C::OriginalTransactionAmount, true},
    {"Trans ID", &C::TransactionID, false},
    {"Orig Trans ID", &C::OriginalTransactionID, false},
    {"AVS", &C::AVSResponseCode, false},
    {"CV", &C::CVVResponseCode, false},
    {"Reference #", &C::ReferenceNumber, false},
    {"Clerk", &C::CashierNumber, false},
    {"Date", &C::TransactionDate, false},
    {"Time", &C::TransactionTime, false},
}};

// The criterion boxes' texts and the report's search texts they go to.
struct TCriterion {
  std::string TConcordLookupCriteria::*box;
  std::string TConcordReport::*search;
};
constexpr std::array<TCriterion, 8> kCriteria = {{
    {&TConcordLookupCriteria::account, &TConcordReport::SearchAccountNumber},
    {&TConcordLookupCriteria::amount, &TConcordReport::SearchTransactionAmount},
    {&TConcordLookupCriteria::tranType, &TConcordReport::SearchTransactionType},
    {&TConcordLookupCriteria::status, &TConcordReport::SearchTransactionStatus},
    {&TConcordLookupCriteria::clerk, &TConcordReport::SearchCashierNumber},
    {&TConcordLookupCriteria::receipt, &TConcordReport::SearchReferenceNumber},
    {&TConcordLookupCriteria::approval, &TConcordReport::SearchApprovalCode},
    {&TConcordLookupCriteria::tranId, &TConcordReport::SearchTransactionID},
}};

// The item report's lines: label and column. The labels longer than the
// label field are cut on the page.
struct TItemLine {
  const char* label;
  int column;
};
constexpr TItemLine kItemLines[] = {
    {"Transaction Type", ccTranType},     {"Credit Card #", ccAccount},
    {"CC Type", ccCardType},              {"Amount $", ccAmount},
    {"Cash Back $", ccCashBack},          {"Original Amount #", ccOriginal},
    {"Transaction ID #", ccTransID},      {"Original Transaction ID", ccOrigTransID},
    {"Transaction Status", ccStatus},     {"Transaction Date", ccDate},
    {"Transaction Time", ccTime},         {"Receipt", ccReference},
    {"Cashier", ccClerk}};

// The item file's 17 fields by column; kNone: always empty.
constexpr int kNone = -1;
constexpr int kCsvColumns[] = {ccTranType, ccAccount, ccCardType, ccAmount,    ccCashBack, ccOriginal,
                               ccTransID,  ccOrigTransID, ccStatus, kNone,     ccDate,     ccTime,
                               ccReference, ccClerk,  kNone,      kNone};

// Drops the dollar sign alone; a minus sign in the amount stays.
std::string Unsigned(const std::string& amount) { return RemoveCharacter(amount, '$'); }

}  // namespace

const std::array<const char*, ccColumnCount>& ConcordLookupHeadings() {
  static const std::array<const char*, ccColumnCount> headings = [] {
    std::array<const char*, ccColumnCount> h{};
    for (size_t c = 0; c < h.size(); ++c) h[c] = kGridColumns[c].heading;
    return h;
  }();
  return headings;
}

// Item n stands for column n - 1, because "<None>" takes index 0: "Amount $" is item 5 and
// ccAmount is 4. Reordering the items without the enum would sort by the wrong column.
const std::vector<std::string>& ConcordLookupSortItems() {
  static const std::vector<std::string> items = {
      "<None>",   "Transaction Type", "Account #",      "CC Type",          "Status", "Amount $",
      "Cashback $", "Original $",     "Transaction ID", "Original Tran ID", "AVS",    "CV",
      "Receipt #", "Clerk",           "Date",           "Time"};
  return items;
}

std::vector<std::string> ConcordLookupTranTypeItems() {
  std::vector<std::string> items = {
      "CreditCardCharge",       "CreditCardAuthorize", "CreditCardVoiceAuthorize", "CreditCardCapture",
      "CreditCardCredit",       "DebitCardCharge",     "DebitCardCredit",          "GiftCardCharge",
      "GiftCardRefund",         "GiftCardCredit",      "GiftCardBalanceInquiry",   "GiftCardActivate",
      "GiftCardDeactivate",     "GiftCardBalanceIncrease", "StarCheck",            "Void",
      "TimeOutReversal"};
  items.push_back("<ALL>");
  // '<' comes before the letters in ASCII, so "<ALL>" ends up first.
  std::sort(items.begin(), items.end());
  return items;
}

const std::vector<std::string>& ConcordLookupStatusItems() {
  static const std::vector<std::string> items = {"<ALL>", "Approved", "Declined", "AuthenticationRequested",
                                                 "Used",  "Void",     "Duplicate", "Queued",
                                                 "Failed", "Error"};
  return items;
}

TConcordTranLookup::TConcordTranLookup() : StartDate(TodayDate()), EndDate(TodayDate()) {}

// Matches the whole text only: "<all>" gives the empty criterion, while "<ALL> " with a trailing
// blank is passed on as typed.
std::string TConcordTranLookup::CriterionText(const std::string& text) {
  return UpperCase(text) == "<ALL>" ? std::string() : text;
}

bool TConcordTranLookup::RefreshRows(bool query) {
  bool succeeded = true;
  if (query) {
    Report.BeginDate = FormatDateTime("yymmdd", StartDate);
    Report.EndDate = FormatDateTime("yymmdd", EndDate);
    for (const TCriterion& criterion : kCriteria) Report.*criterion.search = CriterionText(Criteria.*criterion.box);
    Report.SetStoreId(StoreId);
    succeeded = Report.Run();
  }
  // Rows is rebuilt after a failed query too, from the rows the report then holds; the result
  // tells the caller only about the query.
  Rows.clear();
  // Sorting comes before the copy because Rows takes over the report's order. The second and third
  // keys count only when the first is chosen.
  if (SortItems[0] != 0) ApplySort();
  for (int i = 0; i < Report.RowCount; ++i) Rows.push_back(GridRow(*Report.GetTransItem(i)));
  return succeeded;
}

// Turns the box indexes into column numbers; an unused key goes in as -1.
void TConcordTranLookup::ApplySort() { Report.SortBy(SortItems[0] - 1, SortItems[1] - 1, SortItems[2] - 1); }

TConcordLookupRow TConcordTranLookup::GridRow(const TConcordTransRptColumn& row) {
  TConcordLookupRow cells;
  for (size_t c = 0; c < cells.size(); ++c) {
    const std::string& text = row.*kGridColumns[c].text;
    cells[c] = kGridColumns[c].dollars ? FormatDollars(text) : text;
  }
  // The loop copied these three as the report holds them; their own formats are applied on top.
  cells[ccAccount] = MaskAccountMiddle(cells[ccAccount]);
  cells[ccDate] = FormatDateMMDDYY(cells[ccDate]);
  cells[ccTime] = FormatTimeHHNNSS(cells[ccTime]);
  return cells;
}

Rcpt_Data TConcordTranLookup::ReceiptRecord(const TConcordLookupRow& row) {
  Rcpt_Data receipt;
  receipt.DateTime = row[ccDate] + " " + row[ccTime];
  receipt.TranType = row[ccTranType];
  receipt.ReceiptNo = row[ccReference];
  receipt.CardNumber = row[ccAccount];
  receipt.Amount = Unsigned(row[ccAmount]);
  receipt.Item = row[ccTransID];
  // Case-sensitive: "GiftCardRefund" matches, "StarCheck" does not.
  receipt.IsGift = row[ccTranType].find("Gift") != std::string::npos;
  if (receipt.IsGift) {
    receipt.GiftAccount = row[ccAccount];
    receipt.GiftAmount = receipt.Amount;
    receipt.GiftBalance = "?";
  }
  return receipt;
}

// Appends without clearing, so lines the caller has already collected stay in front.
void TConcordTranLookup::BuildSingleTransactionText(const TConcordLookupRow& row, std::vector<std::string>& lines) {
  AppendItemReportHeading(lines);
  lines.push_back("");
  lines.push_back(std::string(40, '-'));
  for (const TItemLine& item : kItemLines)
    lines.push_back(ItemReportLine(item.label, row[static_cast<size_t>(item.column)]));
}

std::string TConcordTranLookup::WriteSingleTransactionCsv(const TConcordLookupRow& row) {
  std::vector<std::string> fields;
  for (const int column : kCsvColumns) fields.push_back(column == kNone ? "" : row[static_cast<size_t>(column)]);
  // The seventeenth field is this fixed text for each transaction.
  fields.push_back("??");
  return WriteReportFile(1, [&fields](int) { return fields; });
}

}  // namespace quorlen
