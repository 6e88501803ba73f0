/*
 * Measures the headings and cells of a table in its font and lets AutoSizeColumnWidths turn the
 * results into the widths that are set.
 */
#include "common/forms/auto_size_grid_columns.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <vector>

#include "common/system/grid_column_widths.h"

namespace quorlen {

void AutoSizeGridColumns(QTableView* grid, bool fill) {
  // Without a grid or a model there is nothing to measure, and nothing changes.
  if (grid == nullptr || grid->model() == nullptr) return;
  const QAbstractItemModel* model = grid->model();
  const QFontMetrics metrics(grid->font());
  const int margin = metrics.horizontalAdvance(QStringLiteral("0I"));
  const bool headings = grid->horizontalHeader() != nullptr && !grid->horizontalHeader()->isHidden();
  std::vector<int> widest;
  for (int c = 0; c < model->columnCount(); ++c) {
    int w = 0;
    if (headings) w = metrics.horizontalAdvance(model->headerData(c, Qt::Horizontal).toString());
    // Every row the model reports is measured, so the time grows with rows times columns. A
    // heading of 50 pixels over cells of 40 and 55 with a margin of 12 gives 67.
    for (int r = 0; r < model->rowCount(); ++r) {
      w = std::max(w, metrics.horizontalAdvance(model->index(r, c).data(Qt::DisplayRole).toString()));
    }
    widest.push_back(w + margin);
  }
  const int lineWidth = grid->showGrid() ? 1 : 0;
  const std::vector<int> widths = AutoSizeColumnWidths(widest, lineWidth, grid->viewport()->width(), fill);
  for (size_t c = 0; c < widths.size(); ++c) grid->setColumnWidth(static_cast<int>(c), widths[c]);
}

}  // namespace quorlen
