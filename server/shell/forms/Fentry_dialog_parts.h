#pragma once
// What the two "Multiple Merchant ID Setup" dialogs (the first processor's
// merchant and the EFSNet store) share: the transaction folder with its
// browse button and IP Only, the OK, Load and Cancel buttons, and how the
// dialog runs for its caller.
#include <QApplication>
#include <QDialog>
#include <memory>
#include <string>

#include "common/forms/center_on_screen.h"

class QBoxLayout;
class QCheckBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace quorlen {

class TEntryFolder {
 public:
  enum class TKind { IPOnly, Default, Other };

  // Makes "txtTransactionFolder", "btnBrowse" and "chkIPOnly" on `parent`.
  explicit TEntryFolder(QWidget* parent);

  QLineEdit* Box() const { return box_; }
  QToolButton* BrowseButton() const { return browse_; }
  QCheckBox* IPOnlyBox() const { return ipOnly_; }
  // The box with the browse button beside it.
  QHBoxLayout* Line() const;

  // The opening: "<IP Only>" ticks IP Only, "<Default>" locks the folder.
  TKind Open(const std::string& folder);
  // Ticked: the folder is "<IP Only>" and locked; cleared: empty and editable.
  void SetIPOnly(bool ipOnly);
  void IPOnlyClicked();
  void Browse();
  std::string Text() const;
  void SetText(const std::string& folder);

 private:
  void Lock(bool locked);

  QLineEdit* box_;
  QToolButton* browse_;
  QCheckBox* ipOnly_;
};

struct TEntryButtons {
  QPushButton* ok;
  QPushButton* load;
  QPushButton* cancel;
};

// "&OK", "Load Setup File..." and "&Cancel" at the right under the fields, OK
// the default button.
TEntryButtons AddEntryButtons(QDialog* dialog, QBoxLayout* layout);

// Runs an entry dialog modally over the active window: true, with the values
// read back, on OK; false, with the values as they were, otherwise.
template <class Form, class... Values>
bool RunEntryDialog(Values&... values) {
  const auto form = std::make_unique<Form>(QApplication::activeWindow());
  form->Fill(values...);
  CenterOnScreen(form.get());
  if (form->exec() != QDialog::Accepted) return false;
  form->Read(values...);
  return true;
}

}  // namespace quorlen
