#pragma once
// "Quorlen - Security": the log-in of the server's commands and of the
// terminal. A refused attempt is answered after a pause that grows by two
// seconds with every failure; the pause keeps the dialog's controls disabled
// but never blocks the program, so a server goes on taking requests while
// someone keeps typing wrong passwords.
#include <QDialog>
#include <chrono>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace quorlen {

class TfrmSecurity : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kFormCaption = "Quorlen - Security";
  static constexpr const char* kRefusedText =
      "The User Name or Password was invalid.  Please enter the User Name and Password again.";
  static constexpr const char* kRefusedCaption = "Quorlen";

  explicit TfrmSecurity(QWidget* parent = nullptr);

  std::string UserName() const;
  std::string Password() const;
  int FailedAttempts() const { return failedAttempts_; }
  // True while a refusal's pause runs.
  bool Pausing() const { return pausing_; }

  static bool IsValidUser(const std::string& userName, const std::string& password);

 public slots:
  void btnOKClick();
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Enter moves on (Shift+Enter back); in the password box it runs OK.
  bool FormKeyPress(QObject* control, Qt::KeyboardModifiers modifiers);
  void Refuse();
  void SetControlsEnabled(bool enabled);

  QLineEdit* txtUserID_ = nullptr;
  QLineEdit* txtPassword_ = nullptr;
  QPushButton* btnOK_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  int failedAttempts_ = 0;
  bool pausing_ = false;
};

// How a refusal's pause is waited out: `done` runs from the event loop once
// `pause` has passed. Tests install their own clock; empty: a real timer.
using TLogInPauseTimer = std::function<void(std::chrono::milliseconds pause, std::function<void()> done)>;
void SetLogInPauseTimer(TLogInPauseTimer timer);

// With user security off: true at once, the texts as they were. Otherwise the
// dialog, modally: OK gives true and the typed texts; anything else false and
// twenty '0' characters in both.
bool ShowLogInDialog(std::string& userName, std::string& password);

// The texts of a cancelled log-in.
inline constexpr const char* CancelledLogInText = "00000000000000000000";

}  // namespace quorlen
