#pragma once
// QVUpgrade's status window: the application's main window, which drives the
// whole run once it is shown and ends the program when the run ends.
#include <QWidget>
#include <string>

#include "tools/maintenance/update_check.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorlen {

class TfrmCheckForUpdates : public QWidget, private TUpdateWindow {
  Q_OBJECT

 public:
  // `open` and `programFolder` as TUpdateCheck takes them.
  explicit TfrmCheckForUpdates(TOpenAction open = DesktopOpen, std::string programFolder = {});

  // True once the run has ended (the window then closes).
  bool Ended() const { return ended_; }
  const TUpdateCheck& Check() const { return check_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CheckForUpdates();
  void btnCancelClick();
  void End();

  void Pump() override;
  bool SelectUpdate(const DefinitionFile& definitions, std::string& fileName) override;
  void ShowDownloading() override;

  QLabel* lblCaption_;
  QLabel* lblStatus_;
  QProgressBar* ProgressBar_;
  QPushButton* btnCancel_;
  CCallback Callback_;
  TUpdateCheck check_;
  bool started_ = false;
  bool ended_ = false;
};

}  // namespace quorlen
