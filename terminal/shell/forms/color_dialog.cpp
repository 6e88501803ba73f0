/*
 * Lets the user pick a colour through one shared dialog object, created on first use and kept in a
 * function-local static. ChooseColor forwards to it; SetColorDialog swaps it, and a null pointer
 * brings back the Qt dialog.
 */
#include "terminal/shell/forms/color_dialog.h"

#include <QApplication>
#include <QColorDialog>

namespace quorlen {

namespace {

std::shared_ptr<TColorDialog>& Installed() {
  static std::shared_ptr<TColorDialog> dialog = std::make_shared<TQtColorDialog>();
  return dialog;
}

}  // namespace

bool TQtColorDialog::Choose(QColor& color) {
  const QColor chosen = QColorDialog::getColor(color, QApplication::activeWindow());
  // Qt reports a cancelled dialog as an invalid colour.
  if (!chosen.isValid()) return false;
  color = chosen;
  return true;
}

std::shared_ptr<TColorDialog> SetColorDialog(std::shared_ptr<TColorDialog> dialog) {
  std::shared_ptr<TColorDialog> previous = Installed();
  Installed() = dialog ? std::move(dialog) : std::make_shared<TQtColorDialog>();
  return previous;
}

bool ChooseColor(QColor& color) { return Installed()->Choose(color); }

}  // namespace quorlen
