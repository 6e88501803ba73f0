#pragma once
// The prior transaction picker: the candidates of an adjustment, a force or a
// void in a grid, found by any column; rows already voided or forced drawn
// struck out; card numbers drawn masked while the rows keep them whole.
#include <QColor>
#include <QDialog>
#include <QStyledItemDelegate>
#include <memory>
#include <string>

#include "terminal/reports/item_no_lookup.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace quorlen {

// Marked rows struck out in the highlight colour; the card number column
// drawn masked while the cell keeps the whole number.
class TPickDelegate : public QStyledItemDelegate {
 public:
  TPickDelegate(const TItemNoLookup& lookup, QColor highlight, QObject* parent)
      : QStyledItemDelegate(parent), lookup_(lookup), highlight_(highlight) {}
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  const TItemNoLookup& lookup_;
  QColor highlight_;
};

class TTermItemNoLookup : public QDialog {
  Q_OBJECT

 public:
  // Writes the audit entry and loads the candidates of the kind.
  explicit TTermItemNoLookup(const std::string& kind, QWidget* parent = nullptr);
  ~TTermItemNoLookup() override;

  void SelectFindColumn(int entry);
  void SetSearchText(const std::string& text);
  void btnOKClick();
  // The selected row's values (empty when none is selected).
  TPickedItem Picked() const;
  TItemNoLookup& Lookup() { return *lookup_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FillGrid();
  void cmbMerchantIDChange();
  void cmbFindChange();
  void txtSearchChange();

  std::unique_ptr<TItemNoLookup> lookup_;
  QComboBox* cmbFind_ = nullptr;
  QLineEdit* txtSearch_ = nullptr;
  QLabel* lblMerchantID_ = nullptr;
  QComboBox* cmbMerchantID_ = nullptr;
  QTableWidget* gridItem_ = nullptr;
  QLabel* lblHighlight_ = nullptr;
  QPushButton* btnOK_ = nullptr;
};

// Shows the picker for the kind ("A", "F" or "V") with the search preset by
// the card number, else the approval number. True and the chosen row's
// values on OK; otherwise the item number and the amount emptied.
bool SelectTransactionItem(const std::string& kind, std::string& itemNumber, std::string& amount,
                           std::string& cardNumber, std::string& expiry, std::string& approvalNumber,
                           std::string& merchantId);

}  // namespace quorlen
