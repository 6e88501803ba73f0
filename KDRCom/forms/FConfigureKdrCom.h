#pragma once
// "Configure KdrCom": the modal window in which an operator edits nine of
// KdrCom's settings (the modem line, speed, hold-line time and dial attempts,
// the bank and merchant ids, the two host phone numbers and the system info).
// Every value is read from and written to the settings file; the dialog
// keeps none of its own and checks nothing: Save writes the nine texts as
// typed, Exit drops what was not saved. Exit is the only way out.
#include <QDialog>
#include <array>

#include "KDRCom/storage/settings_file.h"

class QLineEdit;
class QPushButton;

namespace quorlen {

class CConfigureKdrCom : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kCaption = "Configure KdrCom";
  static constexpr int kEditCount = 9;

  explicit CConfigureKdrCom(QWidget* parent = nullptr);

  // Neither Escape nor the window's close button ends the dialog.
  void reject() override {}

 public slots:
  void OnInitDialog();
  void OnChange();
  void OnSave();
  void OnExit();

 private:
  QLineEdit* Edit(int id) const;

  CIniFile settings_;
  bool changed_ = false;
  std::array<QLineEdit*, kEditCount> edits_{};
  // What the boxes showed: a Save writes only the keys the owner changed, so
  // what the server wrote meanwhile (a fail-over) stands.
  std::array<QString, kEditCount> shown_{};
  QPushButton* save_ = nullptr;
};

// ConfigureKdrCom's dialog: shows it modally over the active window and
// returns when it is closed; false, at once, when the process has no display
// (none named, or Qt's offscreen platform, where no one could close it).
bool ShowConfigureKdrCom();

}  // namespace quorlen
