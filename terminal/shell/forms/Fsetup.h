#pragma once
// "Quorlen - Setup": the terminal's setup dialog. It reads a fresh settings
// object when it is made, shows it in the controls of its pages (the map of
// terminal_setup.h), and copies the controls back and saves them when the
// clerk saves; the two pick lists and the set-up of the PIN pad and of the
// check scanner are edited here too.
#include <QDialog>
#include <memory>
#include <string>

#include "common/settings/vskkdr_ini.h"
#include "terminal/shell/terminal_setup.h"

class QGridLayout;
class QListWidget;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace quorlen {

class TfrmSetup : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSetup(QWidget* parent = nullptr);
  ~TfrmSetup() override;

  // A control of the dialog by its name ("txtRcptCity", "btnSave", ...).
  template <class W = QWidget>
  W* Control(const char* name) const {
    return findChild<W*>(name);
  }
  QTabWidget* Pages() const { return pages_; }
  QListWidget* Categories() const { return categories_; }
  QPushButton* SaveButton() const { return btnSave_; }
  QStatusBar* StatusBar() const { return statusBar_; }
  const TVSKKDRini& Settings() const { return *settings_; }

  // The reduced form of the server-not-found dialog: "Multi-User" only.
  void LimitToTransactionFolder();

  // Handlers. The save gives true when the settings were saved.
  bool btnSaveClick();
  void btnExitClick();
  void mnuSaveClick();
  void mnuExitClick();
  void DataChanges();
  void rbLocalModemClick();
  void rbRemoteModemClick();
  void btnRemoteBrowseClick();
  void chkCheckVerificationClick();
  void chkDebitClick();
  // The colour buttons and panels, by the panel's name.
  void ColorClick(const std::string& panel);
  void btnPINPadSetupClick();
  void btnCheckImagerSetupClick();
  void DCOutBarVertListView1ButtonClick(int item);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildToolBar();
  QWidget* BuildNavigationBar();
  QWidget* BuildPage(TTerminalSetupPage page);
  void AddSettingControl(const TSetupSetting& row, QWidget* parent, QGridLayout* grid);
  void AddPageExtras(TTerminalSetupPage page, QWidget* sheet, QGridLayout* grid);
  void WireEvents();
  void LoadControls();
  void SaveControls();
  // What a row's control shows, of its setting's kind.
  void ReadControl(const TSetupSetting& row, bool& value);
  void ReadControl(const TSetupSetting& row, int& value);
  void ReadControl(const TSetupSetting& row, std::string& value);
  bool SaveLists();
  void ShowDeviceNames(bool pinPad, bool imager);
  // Whether this computer has a PIN pad configured, which debit cards need.
  static bool PinPadConfigured();
  void SetPanelColor(const TSetupSetting& row, const QColor& color);
  void SetEnabledWithLabel(const char* control, bool enabled);
  void ShowCategory(int item);

  std::unique_ptr<TVSKKDRini> settings_;
  // What the controls showed when they were filled (SetupRowValues).
  std::vector<std::string> shown_;
  QTabWidget* pages_ = nullptr;
  QListWidget* categories_ = nullptr;
  QPushButton* btnSave_ = nullptr;
  QPushButton* btnExit_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  bool loading_ = false;
  bool closing_ = false;
};

// The Setup command of the main window: the whole dialog, modal.
void ShowSetupDialog();
// "&Edit Transaction Folder..." of the server-not-found dialog: only the
// "Multi-User" page, modal.
void ShowTransactionFolderSetup();

}  // namespace quorlen
