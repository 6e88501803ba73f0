#pragma once
// The configuration dialog of a modem line: its one setting is the init
// string the line's server sends before every dial.
#include <QDialog>
#include <string>

class QDialogButtonBox;
class QLineEdit;

namespace quorlen::modemsetup {

// Longest init string a line takes.
inline constexpr int kMaxInitString = 255;

class TLineConfigDialog : public QDialog {
  Q_OBJECT
 public:
  TLineConfigDialog(const std::string& lineName, const std::string& configuration, QWidget* parent = nullptr);
  std::string Configuration() const;

 private:
  void UpdateOk();

  QLineEdit* init_;
  QDialogButtonBox* buttons_;
};

// Shows the dialog and waits: true after OK, with the new configuration.
bool RunLineConfigDialog(const std::string& lineName, std::string& configuration);

}  // namespace quorlen::modemsetup
