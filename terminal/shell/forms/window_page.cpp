/*
 * Gives the page checks access to the form's boxes by name. A name is tried as a line edit first
 * and then as a combo box, and an unknown one reads as empty.
 */
#include "terminal/shell/forms/window_page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

#include "terminal/shell/forms/Fterminal.h"

namespace quorlen {

namespace {

// A cell that was never given an item reads as empty.
std::string Cell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

}  // namespace

std::string TWindowPage::Text(const std::string& box) const {
  // A card box a picked row filled shows the card masked; its request takes the whole number.
  if (auto* edit = form_.Control<QLineEdit>(box.c_str()))
    return form_.KeptCards().Resolve(box, edit->text().toStdString());
  if (auto* combo = form_.Control<QComboBox>(box.c_str())) return combo->currentText().toStdString();
  return {};
}

void TWindowPage::SetText(const std::string& box, const std::string& text) {
  // Only line edits are written; a combo box's name changes nothing.
  if (auto* edit = form_.Control<QLineEdit>(box.c_str())) edit->setText(QString::fromStdString(text));
}

std::vector<TGiftListRow> TWindowPage::ListRows() const {
  std::vector<TGiftListRow> rows;
  const auto* grid = form_.Control<QTableWidget>("gridGFMultiList");
  // Rows keep their grid order, so an index into the result is also the grid's row number.
  for (int row = 0; row < grid->rowCount(); ++row) rows.push_back({Cell(grid, row, 0), Cell(grid, row, 1)});
  return rows;
}

}  // namespace quorlen
