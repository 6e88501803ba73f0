/*
 * Loads, sorts, filters and formats the look-up's transactions, then turns one shown row into a
 * receipt record, a printed text or a report file. ShowTransactions drives the first half: it
 * loads Items when asked, sorts them in place, and passes each one through RowMatchesFilters and
 * GridRow into Rows. Without a reload, new filters and sort choices work on the items already
 * loaded. The second half reads only the formatted row and MerchantID, so it never goes back to
 * the raw items.
 */
#include "terminal/reports/tran_lookup.h"

#include <algorithm>
#include <utility>

#include "common/base/text_helpers.h"
#include "common/store/reversal_notes.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ascii_text.h"
#include "terminal/reports/item_report_lines.h"
#include "terminal/reports/report_file_reader.h"

namespace quorlen {

namespace {

constexpr int kReportWidth = 40;

// The item report's labels over the cells they print; kDateTime is the date
// and time cells joined.
constexpr int kDateTime = -1;
struct TItemLine {
  const char* label;
  int column;
};
// The order here is the order of printing and differs from the column enum, so each line names its
// own column.
constexpr TItemLine kItemLines[] = {
    {"Transaction Type", lcTranType}, {"Credit Card #", lcAccount}, {"Expiration", lcExpiry},
    {"Amount $", lcAmount},           {"Unknown $", lcUnknownAmount}, {"Batch Total $", lcBatchTotal},
    {"Item #", lcItem},
    {"Batch #", lcBatch},             {"Approval Code", lcApproval},  {"Result Code", lcResultCode},
    {"Result", lcResult},             {"Keyed", lcEntry},             {"AVS", lcAvs},
    {"CVCCVV2", lcCv},                {"Date/Time", kDateTime},       {"Receipt No", lcReceipt},
    {"Clerk", lcClerk},               {"Note", lcNote}};

std::string DateTimeText(const TLookupRow& row) { return row[lcDate] + " " + row[lcTime]; }

// Takes off the dollar sign only; a minus or parentheses stay, so negative amounts still differ
// from positive ones.
std::string Unsigned(const std::string& amount) { return RemoveCharacter(amount, '$'); }

// A filter box's text against the row's value: "<ALL>" passes.
bool Passes(const std::string& filter, const std::string& value) { return filter == kAllItems || filter == value; }

}  // namespace

// The headings stand in TLookupColumn's order, since a column's number is its index here; a new
// column needs its heading at the same place.
const std::array<const char*, lcColumnCount>& LookupHeadings() {
  static const std::array<const char*, lcColumnCount> headings = {
      "Trans Type", "CC #",     "Type",     "Exp (MMYY)", "Result",    "Result Code",
      "Amount $",   "Batch Tot $", "Item #", "Batch #",   "Appr. Code", "CC Entry",
      "AVS",        "CVC/CVV2", "Receipt #", "Clerk ID",  "Date",       "Time",        "Unknown $",  "Note"};
  return headings;
}

// After "<None>" the items follow the column enum, so an item's index less one is its column:
// "Amount $" is item 7 and lcAmount is 6.
const std::vector<std::string>& LookupSortItems() {
  static const std::vector<std::string> items = {
      kNoSort,         "Tran Type", "Credit Card #", "CC Type",       "Expiration", "Result",   "Result Code",
      "Amount $",      "Batch Total $", "Item #",    "Batch #",       "Approval Code", "CC Entry", "AVS",
      "CVC\\CVV2",     "Receipt #", "Clerk ID",      "Date",          "Time"};
  return items;
}

std::vector<std::string> LookupTranTypeItems() {
  std::vector<std::string> items = {kAllItems,
                                    "CC Adjustment",   "CC Force",           "CC Pre-Auth",
                                    "CC Pre-Auth Completion", "CC Purchase", "CC Purchase Override",
                                    "CC Return",       "CC Return Override", "CC Void",
                                    "CH Verification", "DB Purchase",        "DB Purchase Override",
                                    "DB Return",       "DB Return Override"};
  // "<ALL>" stays first after the sort because '<' comes before the capital letters in character
  // order.
  std::sort(items.begin(), items.end());
  return items;
}

// Both dates start as today, so a load before any choice of dates covers the current day.
TTranLookup::TTranLookup() : StartDate(TodayDate()), EndDate(TodayDate()) { Items.HidePartialReversals = true; }

void TTranLookup::ShowTransactions(bool reload) {
  if (reload) {
    // Load takes no merchant argument, so the merchant must be set on Items before it. Changing
    // MerchantID alone does not change the rows until the next reload.
    Items.MerchantID = MerchantID;
    if (BatchMode) {
      Items.Load("Batch Number(s)", Batches, StartDate, EndDate);
    } else {
      Items.Load("Date Range", {}, StartDate, EndDate);
    }
  }
  Rows.clear();
  // The sort must come before the loop, which copies the items in their present order. The second
  // and third choices count only when the first one is set.
  if (SortItems[0] != 0) SortRows();
  for (int i = 0; i < Items.Count(); ++i) {
    const TReportDetailItemsColumn& row = Items.GetColumn(i);
    if (RowMatchesFilters(row)) Rows.push_back(GridRow(row));
  }
}

bool TTranLookup::RowMatchesFilters(const TReportDetailItemsColumn& row) const {
  // An item without a transaction type is not shown. The account filter is compared with the
  // item's own account, not the masked text of the grid. An amount filter matches either the
  // approved or the unknown amount, so a row of unknown outcome can be found by its amount too.
  return !Trim(row[dcTRANTYPE]).empty() && Passes(Filters.account, row[dcACCOUNT]) &&
         (Filters.amount == kAllItems ||
          Unsigned(Filters.amount) == Unsigned(FormatPennies(row[dcAPPROVEDAMOUNT])) ||
          Unsigned(Filters.amount) == Unsigned(DetailUnknownPennies(row))) &&
         Passes(Filters.tranType, row[dcTRANTYPE]) && Passes(Filters.clerk, row[dcCUSTOMCLERK]) &&
         Passes(Filters.receipt, row[dcCUSTOMRCPT]) && Passes(Filters.approval, row[dcAPPROVALCODE]);
}

// Box index 0, "<None>", becomes -1, and the first real item becomes sort field 0.
void TTranLookup::SortRows() { Items.Sort(SortItems[0] - 1, SortItems[1] - 1, SortItems[2] - 1); }

bool TTranLookup::NormalizeAmountText(std::string& text) {
  // A text with both parentheses already has the display form of a negative amount and is accepted
  // without being parsed. Otherwise "12.5" is read as 1250 cents and becomes "12.50"; on false the
  // text is left unchanged.
  if (text.find('(') != std::string::npos && text.find(')') != std::string::npos) return true;
  int64_t cents = 0;
  if (!DecimalTextToCents(text, TCentsRounding::HalfAwayFromZero, cents)) return false;
  text = Unsigned(FormatCentsForDisplay(cents));
  return true;
}

TLookupRow TTranLookup::GridRow(const TReportDetailItemsColumn& row) {
  TLookupRow cells;
  cells[lcTranType] = row[dcTRANTYPE];
  // Masking happens here, so the grid, the receipt record, the item report and its file all get
  // the masked number.
  cells[lcAccount] = MaskAccountMiddle(row[dcACCOUNT]);
  cells[lcCardType] = IsCheckRow(row) ? std::string() : row[dcCCTYPE];
  cells[lcExpiry] = DetailExpiry(row);
  cells[lcResult] = DetailResultText(row);
  cells[lcResultCode] = row[dcACTIONCODE];
  cells[lcAmount] = DetailApprovedPennies(row);
  cells[lcUnknownAmount] = DetailUnknownPennies(row);
  // A hidden batch amount leaves the cell empty rather than showing a zero.
  if (!BatchAmountHidden(row)) cells[lcBatchTotal] = FormatPennies(row[dcBATCHAMOUNT]);
  cells[lcItem] = row[dcITEMNUM];
  cells[lcBatch] = row[dcBATCHNUM];
  cells[lcApproval] = row[dcAPPROVALCODE];
  cells[lcEntry] = row[dcKEYED];
  cells[lcAvs] = row[dcAVSRESULT];
  cells[lcCv] = row[dcCVV2RESULT];
  cells[lcReceipt] = row[dcCUSTOMRCPT];
  cells[lcClerk] = row[dcCUSTOMCLERK];
  cells[lcDate] = FormatDateMMDDYY(row[dcDATE]);
  cells[lcTime] = FormatTimeHHNNSS(row[dcTIME]);
  cells[lcNote] = DetailStateNote(row);
  return cells;
}

bool TTranLookup::IsApproved(const TLookupRow& row) {
  const std::string& code = row[lcResultCode];
  return code == "000" || code == "0P1" || code == "0NC";
}

Rcpt_Data TTranLookup::ReceiptRecord(const TLookupRow& row) const {
  Rcpt_Data receipt;
  receipt.DateTime = DateTimeText(row);
  receipt.TranType = row[lcTranType];
  receipt.ReceiptNo = row[lcReceipt];
  receipt.CardNumber = row[lcAccount];
  receipt.Expiration = row[lcExpiry];
  receipt.Approval = row[lcApproval];
  receipt.Amount = Unsigned(row[lcAmount]);
  receipt.Batch = row[lcBatch];
  receipt.Item = row[lcItem];
  // The merchant is not in the row, so MerchantID must still be the one the row was loaded for.
  receipt.MerchantId = MerchantID;
  receipt.Keyed = row[lcEntry] == "Keyed";
  receipt.IsDebit = row[lcTranType].starts_with("DB");
  // The row holds one amount with no cash-back part, so only the debit total is filled;
  // DebitAmount and CashBack keep their defaults.
  if (receipt.IsDebit) receipt.DebitTotal = receipt.Amount;
  return receipt;
}

void TTranLookup::BuildItemReportText(const TLookupRow& row, std::vector<std::string>& lines,
                                      const std::string& /*description*/) const {
  AppendItemReportHeading(lines);
  lines.push_back("Merchant ID " + MerchantID);
  lines.push_back("");
  lines.push_back(std::string(kReportWidth, '-'));
  for (const TItemLine& item : kItemLines) {
    // kDateTime is -1 and must be tested before the column is used as an index.
    const std::string value = item.column == kDateTime ? DateTimeText(row) : row[static_cast<size_t>(item.column)];
    // Only a row of unknown outcome has an unknown amount to print.
    if ((item.column == lcUnknownAmount || item.column == lcNote) && value.empty()) continue;
    if (item.column == lcNote) {
      // Whole words over as many lines as it takes, the label on the first.
      std::string label = item.label;
      for (const std::string& piece : WrapAtWords(value, kItemReportValueWidth)) {
        // The exchange hands the label to the first piece and leaves it empty for the following
        // ones.
        lines.push_back(ItemReportLine(std::exchange(label, std::string()), piece));
      }
      continue;
    }
    lines.push_back(ItemReportLine(item.label, value));
  }
}

std::string TTranLookup::WriteItemReportFile(const TLookupRow& row, const std::string& description) const {
  // The fields are matched by position with the list in TranLookupLayout, so both must change
  // together. The empty texts hold the places of FieldCustID, FieldState and FieldShift, and the
  // sixth field carries date and time joined.
  std::vector<std::string> fields = {
      row[lcTranType], row[lcResult],  row[lcItem],     row[lcBatch],   row[lcBatchTotal], DateTimeText(row),
      row[lcTime],     row[lcResultCode], row[lcApproval], row[lcAmount], row[lcReceipt],  row[lcEntry],
      row[lcAvs],      row[lcCv],      row[lcAccount],  row[lcCardType], row[lcExpiry],   "",
      "",              "",             row[lcClerk],    MerchantID,     description};
  // After the description, and only for a row that has one, so that every
  // other row's file stays as it was.
  if (!row[lcUnknownAmount].empty() || !row[lcNote].empty()) fields.push_back(row[lcUnknownAmount]);
  // The note is the 25th field. A row with a note but no unknown amount has therefore already had
  // an empty 24th field added, which keeps the note in its place.
  if (!row[lcNote].empty()) fields.push_back(row[lcNote]);
  return WriteReportFile(1, [&fields](int) { return fields; });
}

}  // namespace quorlen
