#pragma once
// "Configure Fennick Com": the modal window in which an operator edits seven
// of FennickCom's settings (the modem line, its speed and the dial attempts,
// the store number and client id, the two host phone numbers) and switches
// the traffic log on or off. Values are read from and written to the
// settings file as typed; Save writes all eight and stays open, Exit leaves
// without saving.
#include <QDialog>
#include <array>

#include "FZCom/storage/settings_file.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace quorlen {

class CConfigFZComDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kCaption = "Configure Fennick Com";
  static constexpr int kEditCount = 7;

  explicit CConfigFZComDlg(QWidget* parent = nullptr);

 public slots:
  void OnChange();
  void OnSave();

 private:
  QLineEdit* Edit(int id) const;

  CFZIniFile settings_;
  bool changed_ = false;
  std::array<QLineEdit*, kEditCount> edits_{};
  QCheckBox* log_ = nullptr;
  // What the boxes showed: a Save writes only the keys the owner changed, so
  // what the server wrote meanwhile stands.
  std::array<QString, kEditCount> shown_{};
  bool logShown_ = false;
  QPushButton* save_ = nullptr;
};

// ConfigureFZCom's dialog: shows it modally over the active window and
// returns when it is closed; false, at once, when the process has no display
// (none named, or Qt's offscreen platform, where no one could close it).
bool ShowConfigureFZCom();

}  // namespace quorlen
