/*
 * Sorts a grid by lifting its items out, ordering row numbers by the text of one column and
 * setting the items back in that order. A scope object holds painting off and the wait cursor on,
 * and undoes both in its destructor, so it has to be created before the work starts.
 */
#include "terminal/shell/forms/grid_sort.h"

#include <QApplication>
#include <QTableWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "terminal/shell/terminal_utility.h"

namespace quorlen {

namespace {

std::string CellText(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item == nullptr ? std::string() : item->text().toStdString();
}

// Painting off and the hourglass on for as long as the sort runs.
class TSortScope {
 public:
  explicit TSortScope(QTableWidget* grid) : grid_(grid) {
    grid_->setUpdatesEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TSortScope() {
    grid_->setUpdatesEnabled(true);
    grid_->viewport()->update();
    QApplication::restoreOverrideCursor();
  }
  TSortScope(const TSortScope&) = delete;
  TSortScope& operator=(const TSortScope&) = delete;

 private:
  QTableWidget* grid_;
};

}  // namespace

void SortGridByColumn(QTableWidget* grid, int column, char kind) {
  // A missing grid or a column out of range leaves everything untouched.
  if (grid == nullptr || column < 0 || column >= grid->columnCount()) return;
  const TSortScope scope(grid);
  const int rows = grid->rowCount();
  const int columns = grid->columnCount();
  // Rows are taken out whole, ordered and put back, so every cell moves with its row.
  std::vector<std::vector<QTableWidgetItem*>> taken(static_cast<size_t>(rows));
  std::vector<std::string> keys(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    // The key is read before the loop below takes the items, as a taken cell reads as empty.
    keys[static_cast<size_t>(r)] = CellText(grid, r, column);
    for (int c = 0; c < columns; ++c) taken[static_cast<size_t>(r)].push_back(grid->takeItem(r, c));
  }
  std::vector<size_t> order(static_cast<size_t>(rows));
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Rows with equal keys keep their order. Entry r of the result is the old row that lands in row
  // r: keys "b", "a" give 1, 0.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return CompareGridText(keys[a], keys[b], kind) < 0; });
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      grid->setItem(r, c, taken[order[static_cast<size_t>(r)]][static_cast<size_t>(c)]);
}

}  // namespace quorlen
