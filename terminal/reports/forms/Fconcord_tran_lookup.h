#pragma once
// The EFSNet transaction look-up window: the date range, the store and eight
// criteria of a search of the EFSNet web service, the three sort fields and
// the grid of the transactions found; "Receipt" previews a reprint, "Item
// Report" the one-transaction detail.
#include <QDialog>
#include <memory>
#include <string>

#include "terminal/reports/concord_tran_lookup.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QTableWidget;
class QToolButton;

namespace quorlen {

class TfrmConcordTranLookup : public QDialog {
  Q_OBJECT

 public:
  // Writes the audit entry, fills the lists and clears the options.
  explicit TfrmConcordTranLookup(QWidget* parent = nullptr);
  ~TfrmConcordTranLookup() override;

  void ItemSearch();
  void ClearOptions();
  void RefreshGrid(bool query);
  void btnReceiptClick();
  void btnItemReportClick();
  void cmbDateRangeChange();
  void cmbChangeDateRange();

  TConcordTranLookup& Lookup() { return *lookup_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void cmbSortChange(int box);
  // The selected grid row's cells; an empty row when none is shown.
  const TConcordLookupRow& SelectedRow() const;

  std::unique_ptr<TConcordTranLookup> lookup_;
  bool updating_ = false;
  QComboBox* cmbDateRange_ = nullptr;
  QDateEdit* cmbStart_ = nullptr;
  QDateEdit* cmbEnd_ = nullptr;
  QComboBox* cmbMerchant_ = nullptr;
  QComboBox* cmbCC_ = nullptr;
  QComboBox* cmbAmount_ = nullptr;
  QComboBox* cmbTranType_ = nullptr;
  QComboBox* cmbTranStatus_ = nullptr;
  QComboBox* cmbClerk_ = nullptr;
  QComboBox* cmbReceipt_ = nullptr;
  QComboBox* cmbApproval_ = nullptr;
  QComboBox* cmbTranID_ = nullptr;
  QComboBox* cmbSort_[3] = {};
  QLabel* lblSort_[3] = {};
  QToolButton* btnReceipt_ = nullptr;
  QToolButton* btnItemReport_ = nullptr;
  QTableWidget* gridItem_ = nullptr;
};

// Opens the look-up modally and frees it when it closes.
void ShowConcordTranLookupDialog();

}  // namespace quorlen
