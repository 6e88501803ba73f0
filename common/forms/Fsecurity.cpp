/*
 * Runs the log-in dialog from the typed name and password to an accepted or refused answer. Enter
 * in the password box and the OK button both lead to btnOKClick, which has CheckLogIn judge the
 * texts. An accepted attempt is audited and closes the dialog; a refused one goes to Refuse, which
 * waits from the event loop before it shows the message. Meanwhile pausing_ makes btnOKClick,
 * reject and closeEvent do nothing, so the dialog stays open until the wait ends. ShowLogInDialog
 * wraps all this for callers and skips it when user security is off.
 */
#include "common/forms/Fsecurity.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/forms/center_on_screen.h"
#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"
#include "common/users/user_login.h"
#include "platform/prompt.h"

namespace quorlen {

namespace {

// A function-local static is built at its first use, so a timer can be installed before this
// file's own globals would be ready.
TLogInPauseTimer& PauseTimer() {
  static TLogInPauseTimer timer;
  return timer;
}

void WaitOut(std::chrono::milliseconds pause, std::function<void()> done) {
  if (PauseTimer()) {
    PauseTimer()(pause, std::move(done));
  } else {
    QTimer::singleShot(pause, std::move(done));
  }
}

QLineEdit* TextBox(QWidget* parent, const char* name) {
  auto* box = Named(new QLineEdit(parent), name);
  box->setMinimumWidth(box->fontMetrics().averageCharWidth() * 24);
  return box;
}

}  // namespace

// Acts on pauses started from now on; one already running keeps the timer it began with.
void SetLogInPauseTimer(TLogInPauseTimer timer) { PauseTimer() = std::move(timer); }

TfrmSecurity::TfrmSecurity(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(kFormCaption);
  auto* layout = new QVBoxLayout(this);
  auto* header = Named(new QLabel("Quorlen Security", this), "lblHeader");
  MakeBold(header, 1.4);
  layout->addWidget(header);
  auto* prompt = Named(new QLabel("Please enter your Quorlen User Name and Password.", this), "lblPrompt");
  layout->addWidget(prompt);

  auto* grid = new QGridLayout();
  txtUserID_ = TextBox(this, "txtUserID");
  txtPassword_ = TextBox(this, "txtPassword");
  txtPassword_->setStyleSheet("lineedit-password-character: 42");
  txtPassword_->setEchoMode(QLineEdit::Password);
  const auto addRow = [&](int row, const char* caption, QLineEdit* box) {
    auto* label = new QLabel(caption, this);
    label->setBuddy(box);
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row, 1);
  };
  addRow(0, "&User Name:", txtUserID_);
  addRow(1, "&Password:", txtPassword_);
  layout->addLayout(grid);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  btnOK_ = Named(new QPushButton("&OK", this), "btnOK");
  btnCancel_ = Named(new QPushButton("&Cancel", this), "btnCancel");
  // Enter is the form's own key (FormKeyPress), never a default button's.
  btnOK_->setAutoDefault(false);
  btnCancel_->setAutoDefault(false);
  buttons->addWidget(btnOK_);
  buttons->addWidget(btnCancel_);
  layout->addLayout(buttons);
  connect(btnOK_, &QPushButton::clicked, this, &TfrmSecurity::btnOKClick);
  connect(btnCancel_, &QPushButton::clicked, this, &TfrmSecurity::reject);
  // A key press reaches the focused control before the dialog, so the filter has to sit on each
  // control to catch Enter first.
  for (QWidget* control : {static_cast<QWidget*>(txtUserID_), static_cast<QWidget*>(txtPassword_),
                           static_cast<QWidget*>(btnOK_), static_cast<QWidget*>(btnCancel_)}) {
    control->installEventFilter(this);
  }
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Comes after the layout is filled, because centring first adjusts the form to the size its
  // contents ask for.
  CenterOnScreen(this);
  txtUserID_->setFocus();
}

std::string TfrmSecurity::UserName() const { return FromQString(txtUserID_->text()); }

std::string TfrmSecurity::Password() const { return FromQString(txtPassword_->text()); }

bool TfrmSecurity::IsValidUser(const std::string& userName, const std::string& password) {
  // The namespace must be spelled out: the bare name would find this member and call itself
  // without end.
  return quorlen::IsValidUser(userName, password);
}

void TfrmSecurity::btnOKClick() {
  if (pausing_) return;
  const std::string name = UserName();
  const TLogInCheck check = CheckLogIn(name, Password());
  if (!check.accepted) {
    Refuse();
    return;
  }
  AuditLogIn(name, check);
  accept();
}

// The name is saved before the wait, so the audit entry names the user of this attempt. The pause
// is taken from failedAttempts_ before finish raises it: the first refusal waits LogInPause(0),
// the second LogInPause(1).
void TfrmSecurity::Refuse() {
  const std::string name = UserName();
  const auto finish = [this, name] {
    pausing_ = false;
    // The boxes must be enabled again before setFocus below, since a disabled control cannot take
    // the focus.
    SetControlsEnabled(true);
    QApplication::restoreOverrideCursor();
    ShowWarning(kRefusedText, kRefusedCaption);
    // A refused password is not left in its box for the next try.
    txtPassword_->clear();
    txtUserID_->setFocus();
    ++failedAttempts_;
    AuditLogIn(name, TLogInCheck{});
  };
  const std::chrono::milliseconds pause = LogInPause(failedAttempts_);
  pausing_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // With no pause to wait out, finish runs directly and the controls are never disabled.
  if (pause.count() == 0) {
    finish();
    return;
  }
  SetControlsEnabled(false);
  // The QPointer turns null when the dialog is destroyed, so a timer that fires later does not run
  // finish on a dead object.
  QPointer<TfrmSecurity> self(this);
  WaitOut(pause, [self, finish] {
    if (self != nullptr) finish();
  });
}

void TfrmSecurity::SetControlsEnabled(bool enabled) {
  for (QWidget* control : {static_cast<QWidget*>(txtUserID_), static_cast<QWidget*>(txtPassword_),
                           static_cast<QWidget*>(btnOK_), static_cast<QWidget*>(btnCancel_)}) {
    control->setEnabled(enabled);
  }
}

// Escape arrives here as well as the Cancel button.
void TfrmSecurity::reject() {
  // The pause ends with its message; the dialog cannot be left meanwhile.
  if (pausing_) return;
  QDialog::reject();
}

// The title bar's close button arrives here; ignoring the event keeps the window open.
void TfrmSecurity::closeEvent(QCloseEvent* event) {
  if (pausing_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

bool TfrmSecurity::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return FormKeyPress(watched, key->modifiers());
  }
  return QDialog::eventFilter(watched, event);
}

// Shift is tested first, so Shift+Enter in the password box goes back instead of submitting. On
// the OK and Cancel buttons Enter only moves the focus and does not press them. True tells the
// filter that the key is used up.
bool TfrmSecurity::FormKeyPress(QObject* control, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::ShiftModifier) {
    focusNextPrevChild(false);
  } else if (control == txtPassword_) {
    btnOKClick();
  } else {
    focusNextPrevChild(true);
  }
  return true;
}

bool ShowLogInDialog(std::string& userName, std::string& password) {
  if (!IsUserSecurityEnabled()) return true;
  TfrmSecurity form(QApplication::activeWindow());
  if (form.exec() == QDialog::Accepted) {
    userName = form.UserName();
    password = form.Password();
    return true;
  }
  // A cancel overwrites both texts, so whatever the caller passed in is lost.
  userName = password = CancelledLogInText;
  return false;
}

}  // namespace quorlen
