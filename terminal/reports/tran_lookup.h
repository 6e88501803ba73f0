#pragma once
// The transaction look-up without its window: the first processor's card
// transactions of one merchant for a date range or a batch list, narrowed by
// the filter boxes' texts and sorted by up to three fields; for one shown row
// the reprint's receipt record, the 40-column item report and the item
// report's file.
#include <array>
#include <string>
#include <vector>

#include "common/reports/report_detail_items.h"
#include "terminal/receipts/rcpt_data.h"
#include "terminal/reports/report_layout.h"

namespace quorlen {

enum TLookupColumn : int {
  lcTranType, lcAccount, lcCardType, lcExpiry, lcResult, lcResultCode, lcAmount, lcBatchTotal, lcItem,
  lcBatch, lcApproval, lcEntry, lcAvs, lcCv, lcReceipt, lcClerk, lcDate, lcTime,
  // The amount of a row of unknown outcome, which "Amount $" leaves out; last,
  // so that the sort list still names the columns before it.
  lcUnknownAmount,
  // What the row's state means: what settled it, or what a row the host's
  // total lacked asks of the owner; empty for every other row.
  lcNote,
  lcColumnCount
};
using TLookupRow = std::array<std::string, lcColumnCount>;

inline constexpr const char* kAllItems = "<ALL>";
inline constexpr const char* kNoSort = "<None>";

// The grid's headings, the sort boxes' items ("<None>" first) and the type
// box's items ("<ALL>" and the fourteen type names, sorted).
const std::array<const char*, lcColumnCount>& LookupHeadings();
const std::vector<std::string>& LookupSortItems();
std::vector<std::string> LookupTranTypeItems();

// The filter boxes' texts; "<ALL>" does not filter.
struct TLookupFilters {
  std::string account = kAllItems;
  std::string amount = kAllItems;
  std::string tranType = kAllItems;
  std::string clerk = kAllItems;
  std::string receipt = kAllItems;
  std::string approval = kAllItems;
};

class TTranLookup {
 public:
  // The detail rows with partial reversals folded into what they reduce.
  TTranLookup();

  // Reloads (with `reload`) and fills Rows with the matching rows in the
  // rows' order after the sort.
  void ShowTransactions(bool reload);
  bool RowMatchesFilters(const TReportDetailItemsColumn& row) const;
  void SortRows();

  // A text with both parentheses stays; a decimal number becomes
  // "###0.00;(###0.00)", rounded once to cents; anything else gives false.
  static bool NormalizeAmountText(std::string& text);
  static TLookupRow GridRow(const TReportDetailItemsColumn& row);
  // The result code is "000", "0P1" or "0NC".
  static bool IsApproved(const TLookupRow& row);

  // The reprint's record; its terminal number is the merchant shown.
  Rcpt_Data ReceiptRecord(const TLookupRow& row) const;
  // The one-transaction detail as 40-column lines.
  void BuildItemReportText(const TLookupRow& row, std::vector<std::string>& lines,
                           const std::string& description) const;
  // The one-transaction detail as the one line of a new report file; the
  // caller deletes it.
  std::string WriteItemReportFile(const TLookupRow& row, const std::string& description) const;

  bool BatchMode = false;
  std::vector<std::string> Batches;  // the batch field as parsed
  LocalDateTime StartDate;
  LocalDateTime EndDate;
  std::string MerchantID;
  TLookupFilters Filters;
  // The sort boxes' item indexes (0 "<None>").
  std::array<int, 3> SortItems{0, 0, 0};

  std::vector<TLookupRow> Rows;
  TReportDetailItems Items;
};

// The printed one-transaction page over the item report's file
// (tran_lookup_layout.cpp).
TReportLayout TranLookupLayout();

}  // namespace quorlen
