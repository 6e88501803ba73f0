/*
 * Builds a modal dialog around a combo box of the backend's printer names and runs it. The
 * caller's string is both input and output: it names the printer to preselect, and it is
 * overwritten only on OK with a printer selected, so after Cancel it still holds the old name.
 */
#include "common/forms/printer_choice.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>

#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"
#include "platform/printer.h"

namespace quorlen {

bool ChoosePrinterDialog(QWidget* parent, std::string& printer) {
  QDialog dialog(parent);
  dialog.setObjectName("dlgChoosePrinter");
  dialog.setWindowTitle("Print");
  auto* printers = Named(new QComboBox(&dialog), "cmbPrinter");
  for (const std::string& name : PrinterBackend()->Printers()) printers->addItem(ToQString(name));
  // A printer named by the caller but absent from the list is added, so it can still be seen and
  // kept.
  if (!printer.empty() && printers->findText(ToQString(printer), Qt::MatchFixedString) < 0) {
    printers->addItem(ToQString(printer));
  }
  // MatchFixedString ignores case, so "laser" finds "Laser".
  const int offered = printers->findText(ToQString(printer.empty() ? CurrentPrinterName() : printer),
                                         Qt::MatchFixedString);
  printers->setCurrentIndex(offered < 0 ? 0 : offered);
  printers->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  printers->setMinimumContentsLength(20);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QFormLayout(&dialog);
  layout->addRow("Printer:", printers);
  layout->addRow(buttons);
  // The index is -1 when the list is empty; OK then counts as no choice.
  if (dialog.exec() != QDialog::Accepted || printers->currentIndex() < 0) return false;
  printer = FromQString(printers->currentText());
  return true;
}

}  // namespace quorlen
