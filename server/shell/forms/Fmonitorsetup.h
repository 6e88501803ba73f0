#pragma once
// "Quorlen Server - Setup": the dialog in which an operator edits every setting
// of the processing server. The form lays out the category bar, the pages and
// the cool bar, shows what TServerSetupCore loads and reports every edit to it;
// the load, the change flag, the validation and the save live in the core.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/setup/server_setup_core.h"

class QLabel;
class QListWidget;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;

namespace quorlen {

class TSetupSecurityPage;

class TfrmMonitorSetup : public QDialog, public TServerSetupView {
  Q_OBJECT

 public:
  static constexpr const char* kFormCaption = "Quorlen Server - Setup";

  explicit TfrmMonitorSetup(QWidget* parent = nullptr);
  ~TfrmMonitorSetup() override;

  TServerSetupCore& Core() { return *core_; }
  // A control of the dialog by its name in the map ("txtDir", "btnSave" ...).
  template <class W = QWidget>
  W* Control(const char* name) const {
    return findChild<W*>(name);
  }
  QTabWidget* Pages() const { return PageControl1_; }
  QListWidget* Categories() const { return DCOutBar1_; }
  QPushButton* SaveButton() const { return btnSave_; }
  QStatusBar* StatusBar() const { return StatusBar1_; }
  // Runs a step that writes what a request writes or calls what it calls
  // (the save, a store's test, a modem's configuration) once the server's
  // work stands still: meanwhile the buttons are off and the dialog says why.
  void WhenWorkStill(std::function<void()> step);
  // Why the dialog waits, while it does.
  QLabel* WorkWaitLabel() const { return lblWorkWait_; }

  // TServerSetupView
  void ShowValues(const TSetupValues& values) override;
  void ReadValues(TSetupValues& values) override;
  void SetSaveEnabled(bool enabled) override;
  void SetCategories(const std::vector<std::string>& captions) override;
  void ShowControl(const std::string& control) override;
  void ShowChangedMeanwhile(const std::vector<std::string>& controls) override;

 public slots:
  void mnuSaveClick();
  void mnuExitClick();
  void ChangeSettings();
  void DCOutBarVertListView1ButtonClick(int item);
  void SpeedButton2Click();
  void SpeedButton1Click();
  void btnConcordReferenceClick();
  void cmbCheckTypeChange();
  void rbTimeInitSettleClick();
  void chkReportEnableClick();
  // "Auto detect..." of the Scanning page.
  void btnDetectClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void reject() override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildCoolBar();
  QWidget* BuildCategoryBar();
  void BindEditingEvents();
  void ShowReport(const TScheduledReportValues& report);
  void ReadReport(TScheduledReportValues& report);
  void SizeReportGrid();
  void SetReadOnlyLook(const char* box, bool readOnly);

  QPushButton* btnSave_ = nullptr;
  QPushButton* btnExit_ = nullptr;
  QLabel* lblWorkWait_ = nullptr;
  QListWidget* DCOutBar1_ = nullptr;
  QTabWidget* PageControl1_ = nullptr;
  QStatusBar* StatusBar1_ = nullptr;
  std::unique_ptr<TServerSetupCore> core_;
  TSetupSecurityPage* security_ = nullptr;
  bool closing_ = false;
};

// Shows the setup dialog modally and frees it when it closes, also when an
// exception leaves it. The caller reads the settings files again afterwards.
void ShowServerSetup();

// Makes "/P" of the server's start-up open ShowServerSetup.
void InstallServerSetupHook();

}  // namespace quorlen
