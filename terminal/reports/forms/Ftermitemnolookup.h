#pragma once
// The prior transaction picker: the candidates of an adjustment, a force or a
// void in a grid, found by any column; rows already voided or forced drawn
// struck out; calls of unknown outcome it will not hand back (reversed,
// settled, being reversed) greyed and refused with the reason; card numbers
// drawn masked while the rows keep them whole.
#include <memory>
#include <string>

#include "terminal/reports/forms/picker_dialog.h"
#include "terminal/reports/item_no_lookup.h"

class QComboBox;
class QLabel;

namespace quorlen {

class TTermItemNoLookup : public TPickerDialog {
  Q_OBJECT

 public:
  // Writes the audit entry and loads the candidates of the kind.
  explicit TTermItemNoLookup(const std::string& kind, QWidget* parent = nullptr);
  ~TTermItemNoLookup() override;

  void btnOKClick() override;
  // The selected row's values (empty when none is selected).
  TPickedItem Picked() const;
  TItemNoLookup& Lookup() { return *lookup_; }

 private:
  void SortRows(int column) override;
  int SearchRow(int column, const std::string& text) const override;
  void FillGrid() override;
  void cmbMerchantIDChange();

  std::unique_ptr<TItemNoLookup> lookup_;
  QLabel* lblMerchantID_ = nullptr;
  QComboBox* cmbMerchantID_ = nullptr;
  QLabel* lblHighlight_ = nullptr;
};

// Shows the picker for the kind ("A", "F" or "V") with the search preset by
// the card number, else the approval number. True and the chosen row's
// values on OK; otherwise the item number and the amount emptied. A call of
// unknown outcome chosen also gives its name (`pickedRow`, settle_picked_row.h),
// which the void or force made for it carries; any other row gives none.
// `receipt`: the chosen row's receipt number.
bool SelectTransactionItem(const std::string& kind, std::string& itemNumber, std::string& amount,
                           std::string& cardNumber, std::string& expiry, std::string& approvalNumber,
                           std::string& merchantId, std::string* pickedRow = nullptr,
                           std::string* receipt = nullptr);

// The question before the void or force of a picked call of unknown outcome
// goes (PickedRowChangedQuestion over the logged-in user's merchants).
std::string PickedRowChanged(const std::string& kind, const TPickedItem& picked);

}  // namespace quorlen
