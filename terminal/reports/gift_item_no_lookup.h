#pragma once
// The gift transaction picker without its window: the approved gift-card
// transactions of the last three days that the gift void page may void, from
// the gift-card processor's detail rows or the stored EFSNet transactions;
// the sort and the search by a column; the values handed back.
#include <array>
#include <string>
#include <vector>

#include "common/store/concord_local_transactions.h"
#include "common/store/gift_detail_items.h"
#include "terminal/reports/pick_rows.h"

namespace quorlen {

enum TGiftPickColumn : int {
  gpItem, gpType, gpResult, gpAccount, gpBatch, gpBatchRef, gpDate, gpTime, gpAmount,
  gpColumnCount
};
using TGiftPickRow = std::array<std::string, gpColumnCount>;

const std::array<const char*, gpColumnCount>& GiftPickHeadings();

// What the picker hands back to the gift void page.
struct TGiftPickedItem {
  std::string itemNumber;
  std::string amount;  // without "(", ")" and "$"
  std::string account;
  std::string batchNumber;
  std::string batchReferenceNumber;
};

class TGiftItemLookup {
 public:
  // The days back from today whose transactions are offered.
  static constexpr int kDaysBack = 3;

  // Reads the gift processor selector; loads nothing yet.
  TGiftItemLookup();

  // Loads the rows of the last days from the selector's source and fills
  // Rows with the candidates. The gift-card processor's rows are those of
  // the last approved gift transaction's batch, or of the days alone when
  // no batch is known. A load from the server that failed leaves LoadError.
  void Load();
  void FillRows();

  static bool IsHostCandidate(const std::string& typeCaption, const std::string& resultCode);
  static bool IsEFSNetCandidate(const std::string& method, const std::string& resultCode);
  // How a column sorts: 'N' whole numbers ("Result", "Batch #",
  // "BatchRef #"), 'C' currency ("Amount"), 'T' text.
  static char SortKind(int column);

  void SortByColumn(int column, const TCellCompare& compare);
  // The row that the search by the column selects (see SearchPickRows).
  int SearchColumn(const std::string& text, int column) const;
  // Item numbers of transactions voided already: nothing fills it, since no
  // stored gift row says which item a gift void voided.
  void ClearVoidedItems() { VoidedItems.clear(); }
  bool IsVoided(int row) const;
  TGiftPickedItem Picked(int row) const;

  int GiftProcessor = 0;  // 0 the gift-card processor's host, 1 EFSNet
  std::vector<TGiftPickRow> Rows;
  std::vector<std::string> VoidedItems;
  std::string LoadError;

 private:
  TReportGCDetailItems detailItems_;
  TConcordLocalTransactions efsnetItems_;
};

}  // namespace quorlen
