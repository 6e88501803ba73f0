#pragma once
// "Quorlen Server - Multiple Merchant ID Setup": edits one merchant of the
// first processor (merchant id, bank id, market type and the transaction
// folder whose requests use them) for the setup dialog's merchant list.
#include <QDialog>
#include <string>

#include "server/shell/forms/Fentry_dialog_parts.h"

class QComboBox;
class QLineEdit;

namespace quorlen {

class TfrmTWLMultipleMerchant : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kFormCaption = "Quorlen Server - Multiple Merchant ID Setup";

  explicit TfrmTWLMultipleMerchant(QWidget* parent = nullptr);

  // The opening: the entry's four values into the controls.
  void Fill(const std::string& merchantId, const std::string& bankId, const std::string& folder,
            const std::string& marketType);
  // The four values as OK leaves them, the market type as its code.
  void Read(std::string& merchantId, std::string& bankId, std::string& folder, std::string& marketType) const;
  // Ticks or clears IP Only and runs its handler.
  void SetIPOnly(bool ipOnly);

 public slots:
  void btnOKClick();
  void btnCancelClick();
  void btnLoadClick();
  void btnBrowseClick();
  void chkIPOnlyClick();

 protected:
  // The bank id box: the arrow keys move through the listed ids, every other
  // key that would type or delete is ignored.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetBankID(const std::string& bankId);

  QLineEdit* txtMerchantID_ = nullptr;
  QComboBox* cmbBankID_ = nullptr;
  QComboBox* cmbMarketType_ = nullptr;
  TEntryFolder folder_;
  TEntryButtons buttons_;
};

// Edits one merchant in a modal dialog: true, with the four values written
// back, on OK; false, with the values as they were, otherwise.
bool EditTWLMerchant(std::string& merchantId, std::string& bankId, std::string& folder, std::string& marketType);

}  // namespace quorlen
