#pragma once
// "Encryption Key Management": an authorised operator changes the card-data
// key. The previous key is checked against the key in force, the new key is
// taken twice, and by the chosen purpose the stored values are re-encrypted
// and the new key stored, or only the new key stored (data restored from a
// backup under that key). Every program keeps the key it fetched until it
// ends, so a successful change ends with the program's restart hook.
#include <QDialog>
#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace quorlen {

class TfrmEncryptionKey : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kFormCaption = "Encryption Key Management";
  // The title of the boxes the change itself shows.
  static constexpr const char* kBoxCaption = "Quorlen Server Setup";
  static constexpr const char* kDocument = "Quorlen CISP Implementation.pdf";

  explicit TfrmEncryptionKey(QWidget* parent = nullptr);

  // True once a change succeeded (the form has then closed).
  bool KeyChanged() const { return keyChanged_; }

 public slots:
  void btnEncKeyChangeClick();
  void btnCancelClick();
  void lblCISPDocLinkClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  // The change of steps 4 to 8: buttons off and the wait cursor meanwhile.
  bool ChangeKey(const std::string& oldKey, const std::string& newKey);
  // The change once nothing the server has in hand would be re-encrypted
  // under it: given while a request is being answered, it waits (the buttons
  // off) for that answer, within a bound, instead of being refused.
  void ChangeWhenFree(const std::string& oldKey, const std::string& newKey);
  void ChangeAndClose(const std::string& oldKey, const std::string& newKey);
  // A warning box, then the focus on the box to correct.
  void Refuse(const std::string& text, QLineEdit* focus);
  void EmptyKeyBoxes();

  QLabel* lblCISPDocLink_ = nullptr;
  QLineEdit* txtEncKeyPrevious_ = nullptr;
  QLineEdit* txtEncKeyNew_ = nullptr;
  QLineEdit* txtEncKeyConfirmNew_ = nullptr;
  QComboBox* cmbEncKeyPurposeOfChange_ = nullptr;
  QProgressBar* progressEncKey_ = nullptr;
  QPushButton* btnEncKeyChange_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  bool keyChanged_ = false;
};

// What follows a successful change: the server installs the start of the
// restart program and its own orderly end. Empty: nothing follows.
void SetEncryptionKeyRestartHook(std::function<void()> hook);

// Shows the dialog modally until the operator closes it; after a successful
// change, once the form is gone, runs the restart hook.
void ShowEncryptionKeyDialog();

}  // namespace quorlen
