/*
 * Lets an operator replace the key that the stored card data is encrypted under. A click on the
 * change button checks the three key boxes, waits for running work through ChangeWhenFree, and
 * then ChangeKey either re-encrypts the data or only switches the key. A successful change sets
 * keyChanged_ and closes the dialog; a failed one leaves it open with empty boxes.
 * ShowEncryptionKeyDialog reads that flag after the dialog ends and calls the restart hook, which
 * has to be set beforehand for a restart to happen.
 */
#include "common/forms/Fencryptionkey.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "common/base/qv_constants.h"
#include "common/crypto/encryption_key.h"
#include "common/crypto/key_material.h"
#include "common/crypto/qv_encrypt.h"
#include "common/forms/center_on_screen.h"
#include "common/forms/fixed_pitch_font.h"
#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"
#include "common/forms/still_work_wait.h"
#include "common/forms/wait_cursor.h"
#include "common/store/card_key_change.h"
#include "common/system/sys_event_log.h"
#include "common/system/system_helpers.h"
#include "platform/prompt.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr const char* kAdvice =
    "Encryption keys must be routinely changed and protected to ensure the secure storage of sensitive credit card "
    "information.  See the Quorlen CISP requirements for more information.";
constexpr const char* kLossWarning =
    "Lost or forgotten encryption keys cannot be recovered by Orvenna and will result in unrecoverable credit card "
    "data.";
constexpr const char* kSucceeded = "The Encryption Key has been successfully changed.";
constexpr const char* kRestart =
    "The Quorlen Server must be restarted for the new key to take effect.  The Quorlen Server will now "
    "automatically restart.";
// A change that could not move everything says so, and names what stayed.
constexpr const char* kChangedNotAll =
    "The Encryption Key has been changed, but not everything stored under the previous key could be "
    "re-encrypted.\n\n";
constexpr const char* kChangedNotAllEntry = "Encryption Key changed; ";
constexpr const char* kFailed = "The Encryption Key conversion did not complete successfully.";
constexpr const char* kChangedEntry = "Encryption Key successfully changed";
constexpr const char* kWrongPreviousEntry = "Error changing Encryption Key - Invalid previous key entered";
constexpr const char* kNotMatching =
    "The stored card data does not read under the new key: the key was not changed.  To move the data to a new "
    "key, choose to modify the existing key.";
constexpr const char* kNotMatchingEntry =
    "Error changing Encryption Key - the key set to match restored data does not read the stored card data";

// The hook lives inside a function so that it is constructed at its first use, whatever the order
// in which other static objects start. The reference serves both the setter and the caller.
std::function<void()>& RestartHook() {
  static std::function<void()> hook;
  return hook;
}

// Without an event log the entry is dropped and the key change goes on.
void Audit(const std::string& text) {
  if (TSysEventLog* log = SysEventLog()) log->LogDataProtectionEvent("", text);
}

std::string DefaultKey() { return TQVEncrypt::UnscrambleHex(DefaultKeyScrambled()); }

// A key box: masked with '*' in a fixed-pitch font, so blanks and look-alike
// letters can be counted.
QLineEdit* KeyBox(QWidget* parent, const char* name) {
  auto* box = Named(new QLineEdit(parent), name);
  box->setFont(FixedPitchFont());
  box->setStyleSheet("lineedit-password-character: 42");
  box->setEchoMode(QLineEdit::Password);
  box->setMinimumWidth(box->fontMetrics().averageCharWidth() * 40);
  return box;
}

}  // namespace

TfrmEncryptionKey::TfrmEncryptionKey(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(kFormCaption);
  auto* layout = new QVBoxLayout(this);
  auto* group = Named(new QGroupBox(kFormCaption, this), "groupEncKey");
  auto* inside = new QVBoxLayout(group);
  // Adds a label to the group in reading order and returns it, so that the caller can still style
  // or name it.
  const auto addLabel = [&](const char* text, bool wrapped = false) {
    auto* label = new QLabel(text, group);
    label->setWordWrap(wrapped);
    inside->addWidget(label);
    return label;
  };

  MakeBold(addLabel("Warning"));
  addLabel(kAdvice, true);
  addLabel(kLossWarning, true);
  lblCISPDocLink_ = Named(addLabel("Quorlen CISP Documentation"), "lblCISPDocLink");
  QPalette palette = lblCISPDocLink_->palette();
  palette.setColor(QPalette::WindowText, Qt::blue);
  lblCISPDocLink_->setPalette(palette);
  QFont linkFont = lblCISPDocLink_->font();
  linkFont.setUnderline(true);
  lblCISPDocLink_->setFont(linkFont);
  lblCISPDocLink_->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so the link's click is caught in eventFilter.
  lblCISPDocLink_->installEventFilter(this);

  addLabel("Previous Key (case sensitive)");
  txtEncKeyPrevious_ = KeyBox(group, "txtEncKeyPrevious");
  inside->addWidget(txtEncKeyPrevious_);
  addLabel("New Key (case sensitive)");
  txtEncKeyNew_ = KeyBox(group, "txtEncKeyNew");
  inside->addWidget(txtEncKeyNew_);
  addLabel("Confirm New Key (case sensitive)");
  txtEncKeyConfirmNew_ = KeyBox(group, "txtEncKeyConfirmNew");
  inside->addWidget(txtEncKeyConfirmNew_);
  addLabel("Purpose of key change");
  cmbEncKeyPurposeOfChange_ = Named(new QComboBox(group), "cmbEncKeyPurposeOfChange");
  cmbEncKeyPurposeOfChange_->setEditable(false);
  inside->addWidget(cmbEncKeyPurposeOfChange_);
  addLabel("Re-encryption Status");
  progressEncKey_ = Named(new QProgressBar(group), "progressEncKey");
  progressEncKey_->setRange(0, 100);
  progressEncKey_->setValue(0);
  inside->addWidget(progressEncKey_);
  layout->addWidget(group);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  btnEncKeyChange_ = Named(new QPushButton("Change Encryption Key", this), "btnEncKeyChange");
  btnCancel_ = Named(new QPushButton("Cancel", this), "btnCancel");
  for (QPushButton* button : {btnEncKeyChange_, btnCancel_}) {
    // Enter in a key box changes nothing; the change takes a click.
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Tab reaches Cancel before the change button, although the change button stands first in the
  // row.
  setTabOrder(txtEncKeyPrevious_, txtEncKeyNew_);
  setTabOrder(txtEncKeyNew_, txtEncKeyConfirmNew_);
  setTabOrder(txtEncKeyConfirmNew_, cmbEncKeyPurposeOfChange_);
  setTabOrder(cmbEncKeyPurposeOfChange_, btnCancel_);
  setTabOrder(btnCancel_, btnEncKeyChange_);

  connect(btnEncKeyChange_, &QPushButton::clicked, this, &TfrmEncryptionKey::btnEncKeyChangeClick);
  connect(btnCancel_, &QPushButton::clicked, this, &TfrmEncryptionKey::btnCancelClick);
  // Comes last because it fills the combo box and the previous-key box, which must exist by then.
  FormCreate();
}

// While the default key is in force there is no previous key to type: the box shows a fixed text,
// unmasked and disabled. btnEncKeyChangeClick recognises this case by exactly that state, so the
// two must change together.
void TfrmEncryptionKey::FormCreate() {
  cmbEncKeyPurposeOfChange_->clear();
  if (TQVEncrypt().GetCurrentKey() == DefaultKey()) {
    txtEncKeyPrevious_->setEchoMode(QLineEdit::Normal);
    txtEncKeyPrevious_->setText(DefaultEntryText);
    txtEncKeyPrevious_->setEnabled(false);
  }
  cmbEncKeyPurposeOfChange_->addItem(KeyChangeModify);
  cmbEncKeyPurposeOfChange_->addItem(KeyChangeMatch);
  // The first entry, modifying the existing key, is the preset choice.
  cmbEncKeyPurposeOfChange_->setCurrentIndex(0);
}

bool TfrmEncryptionKey::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lblCISPDocLink_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    lblCISPDocLinkClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// The typed keys stay in their boxes, so only the one that gets the focus has to be corrected.
void TfrmEncryptionKey::Refuse(const std::string& text, QLineEdit* focus) {
  ShowWarning(text, kBoxCaption);
  focus->setFocus();
}

// Checks the previous key, then the new key, then its confirmation, and stops at the first that
// fails. Of these refusals only a wrong previous key is written to the audit log.
void TfrmEncryptionKey::btnEncKeyChangeClick() {
  // The disabled state counts as well as the text: someone who types the same words into an
  // enabled box has them compared as a key.
  const bool defaultInForce = !txtEncKeyPrevious_->isEnabled() && txtEncKeyPrevious_->text() == DefaultEntryText;
  const std::string previous = FromQString(txtEncKeyPrevious_->text());
  if (!defaultInForce && previous != TQVEncrypt().GetCurrentKey()) {
    Refuse("Invalid Previous Key", txtEncKeyPrevious_);
    Audit(kWrongPreviousEntry);
    return;
  }
  const std::string newKey = FromQString(txtEncKeyNew_->text());
  // A key of blanks or control characters only could never be handed out
  // again: refused here, before anything is touched.
  if (newKey.empty() || !IsUsableKey(newKey)) {
    Refuse("Invalid new key", txtEncKeyNew_);
    return;
  }
  if (txtEncKeyConfirmNew_->text() != txtEncKeyNew_->text()) {
    Refuse("New keys do not match", txtEncKeyNew_);
    return;
  }
  // The fixed text in the box is not a key, so the real default key is passed in its place.
  ChangeWhenFree(defaultInForce ? DefaultKey() : previous, newKey);
}

// On failure the dialog stays open for another try. The flag is set before accept() because
// ShowEncryptionKeyDialog reads it once exec() has returned.
void TfrmEncryptionKey::ChangeAndClose(const std::string& oldKey, const std::string& newKey) {
  if (!ChangeKey(oldKey, newKey)) return;
  keyChanged_ = true;
  accept();
}

void TfrmEncryptionKey::ChangeWhenFree(const std::string& oldKey, const std::string& newKey) {
  // Past the bound the change goes on and meets the busy reason itself,
  // which is shown as it always was.
  RunWhenWorkStill(*this, {[] { return KeyChangeBusyReason(); }, {btnEncKeyChange_, btnCancel_}, {}},
                   [this, oldKey, newKey] { ChangeAndClose(oldKey, newKey); });
}

// Carries out the change in the way the combo box names and reports the outcome. The result is
// true as soon as the new key is in force, even when some values could not be re-encrypted; those
// are listed in `unreadable`, and the restart is needed all the same.
bool TfrmEncryptionKey::ChangeKey(const std::string& oldKey, const std::string& newKey) {
  bool ok = false;
  std::vector<TUnreadValue> unreadable;
  {
    btnEncKeyChange_->setEnabled(false);
    btnCancel_->setEnabled(false);
    const TWaitCursor wait;
    // The destructor runs on each way out of the block, the early return and an exception
    // included, so the buttons cannot stay disabled. The message boxes below are shown inside the
    // block, while the buttons are still off.
    struct Restore {
      TfrmEncryptionKey* form;
      ~Restore() {
        form->progressEncKey_->setValue(0);
        form->btnEncKeyChange_->setEnabled(true);
        form->btnCancel_->setEnabled(true);
      }
    } restore{this};
    TEncryptionKey key;
    if (cmbEncKeyPurposeOfChange_->currentText() == KeyChangeModify) {
      int rowsDone = 0;
      const auto progress = [this](int done, int total) {
        // A maximum of 0 would turn the bar into Qt's busy indicator, so an empty table counts as
        // 0 of 1. With 50 of 200 rows done the bar stands at 25 percent.
        progressEncKey_->setMaximum(total > 0 ? total : 1);
        progressEncKey_->setValue(done);
      };
      ok = key.ChangeKeyAndReEncrypt(oldKey, newKey, progress, rowsDone, &unreadable);
    } else if (!StoredCardsReadableUnder(newKey)) {
      // The rows would stay under one key with the service holding another.
      ShowWarning(kNotMatching, kBoxCaption);
      Audit(kNotMatchingEntry);
      EmptyKeyBoxes();
      return false;
    } else {
      // This way moves no rows and leaves `unreadable` empty, so its success is reported by the
      // plain message below.
      ok = key.ChangeKeyOnly(oldKey, newKey);
    }
    if (ok && unreadable.empty()) {
      ShowInformation(kSucceeded, kBoxCaption);
      ShowInformation(kRestart, kBoxCaption);
      Audit(kChangedEntry);
    } else if (ok) {
      // The operator sees the values left behind line by line; the audit entry gets the same list
      // in the default form.
      ShowWarning(kChangedNotAll + LeftBehindText(unreadable, TLeftBehindForm::Lines), kBoxCaption);
      ShowInformation(kRestart, kBoxCaption);
      Audit(kChangedNotAllEntry + LeftBehindText(unreadable));
    } else {
      ShowWarning(kFailed, kBoxCaption);
    }
    // Reached after success and failure alike, so the typed keys do not stay in the form.
    EmptyKeyBoxes();
  }
  return ok;
}

// Also undoes the fixed entry of FormCreate: the previous-key box is enabled again, and its
// content is from then on compared as a key.
void TfrmEncryptionKey::EmptyKeyBoxes() {
  // The previous-key box stays masked: what is typed there next is a key.
  txtEncKeyPrevious_->clear();
  txtEncKeyPrevious_->setEchoMode(QLineEdit::Password);
  txtEncKeyPrevious_->setEnabled(true);
  txtEncKeyNew_->clear();
  txtEncKeyConfirmNew_->clear();
}

void TfrmEncryptionKey::btnCancelClick() { reject(); }

void TfrmEncryptionKey::lblCISPDocLinkClick() {
  if (FileExists(InstallDirFilePath(kDocument))) {
    ShellOpenInInstallDir(kDocument);
  } else {
    ShowInformation("Document not found", kFormCaption);
  }
}

// A later call replaces the earlier hook, and an empty one turns the restart off.
void SetEncryptionKeyRestartHook(std::function<void()> hook) { RestartHook() = std::move(hook); }

// Runs the dialog to its end and starts the restart only when the key was changed. The flag is
// copied out first because the form is destroyed before the hook is called.
void ShowEncryptionKeyDialog() {
  auto form = std::make_unique<TfrmEncryptionKey>(QApplication::activeWindow());
  CenterOnScreen(form.get());
  form->exec();
  const bool changed = form->KeyChanged();
  // The form is gone before the program starts to end.
  form.reset();
  // The hook is tested first because calling an empty std::function throws.
  if (changed && RestartHook()) RestartHook()();
}

}  // namespace quorlen
