#pragma once
// The transaction look-up window: the filter boxes, the three sort fields and
// the grid over the look-up core; "Receipt" previews a reprint, "Item Report"
// the one-transaction detail.
#include <QDialog>
#include <memory>
#include <string>

#include "terminal/reports/tran_lookup.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableWidget;
class QToolButton;

namespace quorlen {

class TfrmTranLookup : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmTranLookup(QWidget* parent = nullptr);
  ~TfrmTranLookup() override;

  void ShowTransactions(bool reload);
  void SortRows();
  void ItemSearch();
  void ClearOptions();
  void SetBatchMode(bool batchMode);
  void ChangeDateRange();
  void btnReceiptClick();
  void btnItemReportClick();
  // The amount box left: false (and "Invalid Amount" unless "<ALL>") for a
  // text that is not an amount.
  bool cmbAmountExit();

  TTranLookup& Lookup() { return *lookup_; }

 private:
  void BuildControls();
  void cmbSortChange(int box);
  void gridItemMouseUp(int column);
  TLookupFilters ReadFilters() const;
  // The selected grid row's cells; nullptr when no row is selected.
  const TLookupRow* SelectedRow() const;

  std::unique_ptr<TTranLookup> lookup_;
  bool batchMode_ = false;
  bool updating_ = false;
  QToolButton* btnFilter_ = nullptr;
  QComboBox* cmbDateRange_ = nullptr;
  QDateEdit* cmbStart_ = nullptr;
  QDateEdit* cmbEnd_ = nullptr;
  QLabel* lblStart_ = nullptr;
  QLabel* lblEnd_ = nullptr;
  QLineEdit* txtBatch_ = nullptr;
  QComboBox* cmbMerchant_ = nullptr;
  QComboBox* cmbCC_ = nullptr;
  QComboBox* cmbAmount_ = nullptr;
  QComboBox* cmbTranType_ = nullptr;
  QComboBox* cmbClerk_ = nullptr;
  QComboBox* cmbReceipt_ = nullptr;
  QComboBox* cmbApproval_ = nullptr;
  QComboBox* cmbSort_[3] = {};
  QLabel* lblSort_[3] = {};
  QToolButton* btnReceipt_ = nullptr;
  QToolButton* btnItemReport_ = nullptr;
  QTableWidget* gridItem_ = nullptr;
};

// Opens the look-up modally and frees it when it closes.
void ShowTranLookupDialog();

}  // namespace quorlen
