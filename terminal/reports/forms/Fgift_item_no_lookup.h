#pragma once
// The gift transaction picker of the gift void page: the approved gift-card
// transactions of the last three days in a grid, found by any column; card
// numbers drawn masked while the rows keep them whole.
#include <memory>
#include <string>

#include "terminal/reports/forms/picker_dialog.h"
#include "terminal/reports/gift_item_no_lookup.h"

namespace quorlen {

class TGiftItemNoLookup : public TPickerDialog {
  Q_OBJECT

 public:
  // Loads the candidates; a load from the server that failed is shown.
  explicit TGiftItemNoLookup(QWidget* parent = nullptr);
  ~TGiftItemNoLookup() override;

  void btnOKClick() override;
  // The current row's values (empty when there is no candidate).
  TGiftPickedItem Picked() const;
  TGiftItemLookup& Lookup() { return *lookup_; }

 private:
  void SortRows(int column) override;
  int SearchRow(int column, const std::string& text) const override;
  void FillGrid() override;

  std::unique_ptr<TGiftItemLookup> lookup_;
};

// Shows the picker. True and the chosen row's item number, amount (without
// "(", ")" and "$"), account, batch number and batch reference number on
// OK; otherwise false with the item number and the amount emptied and the
// other three as they were.
bool SelectGiftTransactionItem(std::string& itemNumber, std::string& amount, std::string& account,
                               std::string& batchNumber, std::string& batchReferenceNumber);

}  // namespace quorlen
