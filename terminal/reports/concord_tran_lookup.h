#pragma once
// The EFSNet transaction look-up without its window: the criteria of one
// search handed to an EFSNet host report, the report's rows as the grid shows
// them (sorted by up to three keys without a new query), and for one shown
// row the reprint's receipt record, the 40-column item report and the item
// report's file.
#include <array>
#include <string>
#include <vector>

#include "common/reports/concord_report.h"
#include "terminal/receipts/rcpt_data.h"

namespace quorlen {

enum TConcordLookupColumn : int {
  ccTranType, ccAccount, ccCardType, ccStatus, ccAmount, ccCashBack, ccOriginal, ccTransID, ccOrigTransID,
  ccAvs, ccCv, ccReference, ccClerk, ccDate, ccTime,
  ccColumnCount
};
using TConcordLookupRow = std::array<std::string, ccColumnCount>;

// The most rows the service answers one query with; a result of exactly so
// many may be cut short.
inline constexpr int kConcordRowLimit = 10000;

// The grid's headings, the sort boxes' items ("<None>" first, then one per
// column), the type box's items ("<ALL>" and the 17 EFSNet types, sorted)
// and the status box's fixed items.
const std::array<const char*, ccColumnCount>& ConcordLookupHeadings();
const std::vector<std::string>& ConcordLookupSortItems();
std::vector<std::string> ConcordLookupTranTypeItems();
const std::vector<std::string>& ConcordLookupStatusItems();

// The criterion boxes' texts as typed.
struct TConcordLookupCriteria {
  std::string account = "<ALL>";
  std::string amount = "<ALL>";
  std::string tranType = "<ALL>";
  std::string status = "<ALL>";
  std::string clerk = "<ALL>";
  std::string receipt = "<ALL>";
  std::string approval = "<ALL>";
  std::string tranId = "<ALL>";
};

class TConcordTranLookup {
 public:
  TConcordTranLookup();

  // "<ALL>" in any letter case: no restriction (the empty criterion); any
  // other text, the empty one too, as typed.
  static std::string CriterionText(const std::string& text);

  // With `query`: hands the criteria, the days and the store to the report
  // and runs it; false when that query failed (the reason in
  // Report.ResultText). Then fills Rows from the report's rows, sorted when a
  // first sort key is chosen.
  bool RefreshRows(bool query);
  void ApplySort();
  // True after a query that returned exactly the service's row limit.
  bool LimitReached() const { return Report.RowCount == kConcordRowLimit; }

  // One report row as the grid shows it: the account masked, the amounts as
  // dollars, the date "MM/DD/YY" and the time "hh:nn:ss".
  static TConcordLookupRow GridRow(const TConcordTransRptColumn& row);
  static bool IsApproved(const TConcordLookupRow& row) { return row[ccStatus] == "Approved"; }
  // The reprint's record; a type naming "Gift" makes it a gift receipt
  // whose balance is not known.
  static Rcpt_Data ReceiptRecord(const TConcordLookupRow& row);
  // The one-transaction detail as 40-column lines.
  static void BuildSingleTransactionText(const TConcordLookupRow& row, std::vector<std::string>& lines);
  // The one-transaction detail as the one line of a new report file of 17
  // fields; the caller deletes it.
  static std::string WriteSingleTransactionCsv(const TConcordLookupRow& row);

  LocalDateTime StartDate;
  LocalDateTime EndDate;
  std::string StoreId;
  TConcordLookupCriteria Criteria;
  // The sort boxes' item indexes (0 "<None>").
  std::array<int, 3> SortItems{0, 0, 0};

  std::vector<TConcordLookupRow> Rows;
  TConcordReport Report;
};

}  // namespace quorlen
