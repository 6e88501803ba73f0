#pragma once
// The merchant page (first processor) and the store list of the EFSNet
// connection page of the setup dialog: their grids and buttons over
// TAccountListSetup, which edits the dialog's models.
#include <QObject>

#include "server/setup/setup_account_lists.h"

class QTableWidget;

namespace quorlen {

class TfrmMonitorSetup;

// Rebuilds a grid from its content: the heading row, the data rows, and the
// columns sized to their texts with the spare width spread over them. The
// selected line stays where it still exists.
void FillSetupGrid(QTableWidget* grid, const TSetupGrid& content);

class TSetupAccountPages : public QObject {
  Q_OBJECT

 public:
  explicit TSetupAccountPages(TfrmMonitorSetup& form);

  // The entry dialogs: EditTWLMerchant and EditConcordMerchant unless a test
  // answers them.
  void SetEditors(TAccountEditor merchant, TAccountEditor store);

 public slots:
  void btnTWLMerchantAddClick();
  void btnTWLMerchantModifyClick();
  void btnTWLMerchantDeleteClick();
  void btnConcordAddMerchantClick();
  void btnConcordModifyMerchantClick();
  void btnConcordDeleteMerchantClick();
  void btnConcordTestMerchantClick();

 protected:
  // A grid that changes its width spreads its columns again.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class TList { Merchants, Stores };
  QTableWidget* Grid(TList list) const;
  TAccountListSetup List(TList list) const;
  // Runs an operation on the grid's selected line; a change rebuilds the grid
  // and marks the settings changed.
  void Edit(TList list, bool (*operation)(TAccountListSetup& list, int index));
  void TestSelectedStore();

  TfrmMonitorSetup& form_;
  TAccountEditor merchantEditor_;
  TAccountEditor storeEditor_;
};

}  // namespace quorlen
