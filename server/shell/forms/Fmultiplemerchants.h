#pragma once
// "Quorlen Server - Multiple Merchant ID Setup" of EFSNet: edits one store
// (store id, store key and the transaction folder whose requests use them)
// for the setup dialog's store list. Id and key come from the caller or from
// a setup file, never from the keyboard; the key is shown masked and kept
// whole behind the mask.
#include <QDialog>
#include <string>

#include "server/shell/forms/Fentry_dialog_parts.h"

class QLineEdit;

namespace quorlen {

class TfrmConcordMultipleMerchant : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kFormCaption = "Quorlen Server - Multiple Merchant ID Setup";

  explicit TfrmConcordMultipleMerchant(QWidget* parent = nullptr);

  // The opening: the store's three values into the controls, and what the
  // folder locks.
  void Fill(const std::string& storeId, const std::string& storeKey, const std::string& folder);
  // The three values as OK leaves them, the key whole.
  void Read(std::string& storeId, std::string& storeKey, std::string& folder) const;
  // Ticks or clears IP Only and runs its handler.
  void SetIPOnly(bool ipOnly);

 public slots:
  void btnOKClick();
  void btnCancelClick();
  void btnBrowseClick();
  void btnLoadClick();
  void chkIPOnlyClick();

 private:
  void SetStoreKey(const std::string& key);

  std::string storeKey_;
  QLineEdit* txtStoreID_ = nullptr;
  QLineEdit* txtStoreKey_ = nullptr;
  TEntryFolder folder_;
  TEntryButtons buttons_;
};

// Edits one store in a modal dialog: true, with the three values written
// back, on OK; false, with the values as they were, otherwise.
bool EditConcordMerchant(std::string& storeId, std::string& storeKey, std::string& folder);

}  // namespace quorlen
