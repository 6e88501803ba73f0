/*
 * Lets the user edit a modem line's initialization string in a modal window. RunLineConfigDialog
 * fills the dialog from the caller's string, waits, and copies Configuration() back only after OK.
 * UpdateOk follows each change of the text and disables OK while the field is empty.
 */
#include "tools/modemsetup/dialog/line_config_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "common/forms/center_on_screen.h"
#include "common/forms/form_controls.h"

namespace quorlen::modemsetup {

TLineConfigDialog::TLineConfigDialog(const std::string& lineName, const std::string& configuration,
                                     QWidget* parent)
    : QDialog(parent),
      init_(Named(new QLineEdit(this), "InitString")),
      buttons_(Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "Buttons")) {
  setWindowTitle(QString::fromStdString(lineName));
  // Printable characters only: a line break would reach the modem as a
  // further command line.
  init_->setValidator(new QRegularExpressionValidator(QRegularExpression("[\\x20-\\x7E]*"), init_));
  // Set before the text, so a longer stored string is cut to this length when it is filled in.
  init_->setMaxLength(kMaxInitString);
  init_->setText(QString::fromStdString(configuration));
  init_->setMinimumWidth(init_->fontMetrics().horizontalAdvance(QString(40, 'W')));
  auto* layout = new QFormLayout(this);
  layout->addRow(tr("Initialization string"), init_);
  layout->addRow(buttons_);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(init_, &QLineEdit::textChanged, this, &TLineConfigDialog::UpdateOk);
  // The text was filled in before the signal was connected, so the button's first state has to be
  // set here; otherwise OK would start enabled on an empty field.
  UpdateOk();
  adjustSize();
  CenterOnScreen(this);
}

std::string TLineConfigDialog::Configuration() const { return init_->text().toStdString(); }

void TLineConfigDialog::UpdateOk() { buttons_->button(QDialogButtonBox::Ok)->setEnabled(!init_->text().isEmpty()); }

bool RunLineConfigDialog(const std::string& lineName, std::string& configuration) {
  TLineConfigDialog dialog(lineName, configuration);
  // Returns before the assignment, so Cancel leaves the caller's string as it was.
  if (dialog.exec() != QDialog::Accepted) return false;
  configuration = dialog.Configuration();
  return true;
}

}  // namespace quorlen::modemsetup
