/*
 * Builds the list from which a gift transaction is picked. Load chooses one of two sources by
 * GiftProcessor, fetches recent transactions into that source's list and calls FillRows, which
 * filters them into rows of nine display texts. Sorting reorders Rows itself, so a row index given
 * to IsVoided or Picked refers to the current order. A GiftProcessor other than 0 or 1 loads
 * nothing and leaves Rows empty.
 */
#include "terminal/reports/gift_item_no_lookup.h"

#include <algorithm>

#include "common/base/text_helpers.h"
#include "common/settings/settings_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/last_tran_records.h"

namespace quorlen {

namespace {

bool OneOf(const std::string& text, std::initializer_list<const char*> texts) {
  return std::any_of(texts.begin(), texts.end(), [&text](const char* t) { return text == t; });
}

// The batch of the last approved gift transaction; empty when the database
// is not on this machine or holds none ("n/a").
std::string LastApprovedGiftBatch(bool useLocalModem) {
  if (!useLocalModem) return "";
  const TLastGFTranFileRecord last(true, true);
  // Both "n/a" and a blank number end as an empty string, which makes Load fall back to the date
  // range.
  return last.BATCHNO == "n/a" ? "" : Trim(last.BATCHNO);
}

}  // namespace

// The headings stand in the order of TGiftPickColumn, as do the cells FillRows writes, so a new
// column must go in at the same place everywhere.
const std::array<const char*, gpColumnCount>& GiftPickHeadings() {
  static const std::array<const char*, gpColumnCount> headings = {
      "Item #", "Type", "Result", "Account #", "Batch #", "BatchRef #", "Date", "Time", "Amount"};
  return headings;
}

// The processor is read once, here, while Load reads UseLocalModem afresh each time.
TGiftItemLookup::TGiftItemLookup() { GiftProcessor = TVSKKDRini().GiftCardProcessor; }

void TGiftItemLookup::Load() {
  LoadError.clear();
  // Both lists are emptied whichever source is selected, so rows of an earlier load do not linger
  // in the other one.
  detailItems_.Clear();
  efsnetItems_.ClearRows();
  // On the 10th of a month the range runs from the 7th to the 10th.
  const LocalDateTime from = AddDays(TodayDate(), -kDaysBack);
  const LocalDateTime to = TodayDate();
  if (GiftProcessor == 0) {
    // Without a known batch a batch filter would keep nothing: the days
    // alone then choose the rows.
    const std::string batch = LastApprovedGiftBatch(TVSKKDRini().UseLocalModem);
    if (batch.empty()) {
      detailItems_.Load("Date Range", {}, from, to);
    } else {
      detailItems_.Load("Batch Number(s)", {batch}, from, to);
    }
    LoadError = detailItems_.ErrorText();
  } else if (GiftProcessor == 1) {
    efsnetItems_.StartDate = FormatDateTime("yymmdd", from);
    efsnetItems_.EndDate = FormatDateTime("yymmdd", to);
    efsnetItems_.GiftCalls = true;
    efsnetItems_.LoadTransactions();
  }
  FillRows();
}

// Works on the lists as they are already loaded, so it can run again without fetching; a rerun
// drops the voided marks and any sort order.
void TGiftItemLookup::FillRows() {
  ClearVoidedItems();
  Rows.clear();
  if (GiftProcessor == 0) {
    for (int i = 0; i < detailItems_.Count(); ++i) {
      const TReportGCDetailItemsColumn& row = detailItems_.GetItem(i);
      if (!IsHostCandidate(row[gcREQTYPE], row[gcRESPONSECODE])) continue;
      Rows.push_back({row[gcTRANSID], row[gcREQTYPE], row[gcRESPONSECODE], row[gcACCOUNT], row[gcBATCHNUM],
                      row[gcBATCHREFNUM], FormatDateMMDDYY(row[gcDATE]), FormatTimeHHNNSS(row[gcTIME]),
                      FormatPennies(row[gcAMOUNT])});
    }
  } else if (GiftProcessor == 1) {
    // These rows have an empty batch cell, and their reference number goes under "BatchRef #".
    for (int i = 0; i < efsnetItems_.Count; ++i) {
      const TConcordLocalTransRptColumn& row = efsnetItems_.GetItem(i);
      if (!IsEFSNetCandidate(row[cfTRANSACTIONTYPE], row[cfRETURN_RESULTCODE])) continue;
      // The stored amount is whole cents.
      Rows.push_back({row[cfRETURN_TRANSACTIONID], row[cfTRANSACTIONTYPE], row[cfRETURN_RESULTCODE],
                      row[cfACCOUNTNUMBER], "", row[cfREFERENCENUMBER], FormatDateMMDDYY(row[cfDATE]),
                      FormatTimeHHNNSS(row[cfTIME]), FormatPennies(row[cfTRANSACTIONAMOUNT])});
    }
  }
}

bool TGiftItemLookup::IsHostCandidate(const std::string& typeCaption, const std::string& resultCode) {
  return IsGiftApprovalCode(resultCode) &&
         OneOf(typeCaption, {"SV ISSUANCE", "SV ACTIVATION", "SV REDEMPTION", "SV ADJUSTMENT", "SV RETURN ISSUANCE",
                             "SV ACCOUNT COMBINATION", "SV ACCOUNT REPLACEMENT", "SV TIP REDEMPTION"});
}

bool TGiftItemLookup::IsEFSNetCandidate(const std::string& method, const std::string& resultCode) {
  // The result must be exactly "00", and the method name must match in letter case as well.
  return resultCode == "00" && OneOf(method, {"GiftCardCharge", "GiftCardRefund", "GiftCardCredit", "GiftCardActivate"});
}

char TGiftItemLookup::SortKind(int column) {
  if (column == gpResult || column == gpBatch || column == gpBatchRef) return 'N';
  return column == gpAmount ? 'C' : 'T';
}

void TGiftItemLookup::SortByColumn(int column, const TCellCompare& compare) {
  SortPickRows(Rows, column, SortKind(column), compare);
}

int TGiftItemLookup::SearchColumn(const std::string& text, int column) const {
  return SearchPickRows(Rows, column, text, column == gpAmount);
}

bool TGiftItemLookup::IsVoided(int row) const {
  if (row < 0 || row >= static_cast<int>(Rows.size())) return false;
  // The match goes by item number and not by position, so a mark still fits its row after a sort.
  return std::find(VoidedItems.begin(), VoidedItems.end(), Rows[static_cast<size_t>(row)][gpItem]) !=
         VoidedItems.end();
}

TGiftPickedItem TGiftItemLookup::Picked(int row) const {
  // A row outside the list, such as -1, gives an item of five empty strings instead of an
  // exception.
  if (row < 0 || row >= static_cast<int>(Rows.size())) return {};
  const TGiftPickRow& cells = Rows[static_cast<size_t>(row)];
  return {cells[gpItem], PickedAmount(cells[gpAmount]), cells[gpAccount], cells[gpBatch], cells[gpBatchRef]};
}

}  // namespace quorlen
