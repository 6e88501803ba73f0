#pragma once
// The Security page of the setup dialog: whether users must log in, and the
// six users' names, passwords, enabled states and rights. The page edits the
// setup core's users in place; the core audits and stores them at Save.
#include <QObject>

class QListWidget;

namespace quorlen {

class TfrmMonitorSetup;
class TSecurity;
enum class TRightsList;

class TSetupSecurityPage : public QObject {
  Q_OBJECT

 public:
  explicit TSetupSecurityPage(TfrmMonitorSetup& form);

  // The load: the security switch, "Manager" selected, the rights lists filled.
  void Load();
  // Fills the page from user `index` (0 the Manager).
  void ShowUserSecurity(int index);

 public slots:
  void lbUsersClick();
  void ChangeSecuritySettings();
  void chkEnableSecurityClick();
  void SelectAll1Click();
  void SelectNone1Click();
  void MenuItem1Click();

 private:
  void Build();
  void ApplyEnabling();
  QListWidget* List(TRightsList list) const;
  // Checks every item of a list but the ones `keep` names, then records the edit.
  void CheckAll(TRightsList list, bool checked, const char* keep = nullptr);
  TSecurity* SelectedUser() const;

  TfrmMonitorSetup& form_;
  bool loadingUser_ = false;
};

}  // namespace quorlen
