/*
 * Feeds a report's rows from a TGridSource to a Qt table view and fits the view's columns. The
 * source's rows are never moved: sorting builds a list of source row numbers, and Texts maps a
 * shown row through it before asking the source. The texts of the last row read are cached, so
 * whatever changes the rows, their order or the headings must reset cachedRow_ to -1 within a
 * model reset. A new source shows its own row count only after Refill.
 */
#include "terminal/reports/forms/report_grid_model.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <exception>
#include <numeric>

#include "common/forms/qt_text.h"
#include "common/system/grid_column_widths.h"
#include "terminal/reports/reports_window_pages.h"
#include "terminal/shell/terminal_utility.h"

namespace quorlen {

TReportGridModel::TReportGridModel(QObject* parent) : QAbstractTableModel(parent) {}

TReportGridModel::~TReportGridModel() = default;

void TReportGridModel::SetHeadings(const std::vector<const char*>& headings) {
  beginResetModel();
  headings_.assign(headings.begin(), headings.end());
  cachedRow_ = -1;
  endResetModel();
}

void TReportGridModel::SetSource(std::unique_ptr<TGridSource> source) {
  beginResetModel();
  // The row count and the not-loaded state stay as they were until Refill is called.
  source_ = std::move(source);
  order_.clear();
  cachedRow_ = -1;
  endResetModel();
}

void TReportGridModel::ShowNotLoaded() {
  beginResetModel();
  notLoaded_ = true;
  // One row remains so that CellText can show the notice in its first cell; the source itself is
  // kept.
  rows_ = 1;
  order_.clear();
  cachedRow_ = -1;
  endResetModel();
}

void TReportGridModel::Refill() {
  beginResetModel();
  notLoaded_ = false;
  // An empty or absent source still gives one row, so the grid is never without a line.
  rows_ = std::max(source_ ? source_->RowCount() : 0, 1);
  order_.clear();
  cachedRow_ = -1;
  endResetModel();
}

void TReportGridModel::SortRowsByColumn(int column, char kind) {
  if (notLoaded_ || !source_ || column < 0 || column >= columnCount()) return;
  const int count = std::min(rows_, source_->RowCount());
  if (count < 2) return;
  // Starts from the order now shown. As the sort is stable, sorting by one column and then by
  // another leaves ties in the second ordered by the first.
  std::vector<int> order = order_;
  if (order.empty()) {
    order.resize(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
  }
  // Each row's key is read once; the rows are then ordered by index alone.
  std::vector<std::string> keys(static_cast<size_t>(count));
  for (int r = 0; r < count; ++r) {
    std::vector<std::string> texts = source_->RowTexts(r);
    if (static_cast<size_t>(column) < texts.size()) keys[static_cast<size_t>(r)] = std::move(texts[column]);
  }
  // Keys are indexed by source row, as are the entries of the order. Keys that compare like 5, 3,
  // 5 turn 0, 1, 2 into 1, 0, 2.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return CompareGridText(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)], kind) < 0;
  });
  beginResetModel();
  // Replaced only once the sort is done, so an exception while reading the keys leaves the shown
  // order unchanged.
  order_ = std::move(order);
  cachedRow_ = -1;
  endResetModel();
}

// Takes a shown row, not a source row. The returned reference is to the cache, so its contents
// change when another row is asked for.
const std::vector<std::string>& TReportGridModel::Texts(int row) const {
  if (row == cachedRow_) return cached_;
  cached_.clear();
  // Noted before the read, so a row whose formatting fails is remembered as empty and not tried
  // again for each of its cells.
  cachedRow_ = row;
  if (notLoaded_ || !source_) return cached_;
  const int sourceRow = order_.empty() ? row : (static_cast<size_t>(row) < order_.size() ? order_[row] : -1);
  try {
    cached_ = source_->RowTexts(sourceRow);
  } catch (const std::exception&) {
    // A text the formatting cannot read shows empty; painting must go on.
    cached_.clear();
  }
  return cached_;
}

std::string TReportGridModel::CellText(int row, int column) const {
  if (row < 0 || row >= rows_ || column < 0) return std::string();
  if (notLoaded_) return row == 0 && column == 0 ? std::string(kReportNotLoaded) : std::string();
  const std::vector<std::string>& texts = Texts(row);
  // A row may hold fewer texts than there are headings; the missing cells show empty.
  return static_cast<size_t>(column) < texts.size() ? texts[static_cast<size_t>(column)] : std::string();
}

// A table has no child rows, so a valid parent gets 0, here and in columnCount.
int TReportGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TReportGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

QVariant TReportGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return QVariant();
  return ToQString(CellText(index.row(), index.column()));
}

QVariant TReportGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QVariant();
  // Numbers the shown position from 1, so the numbers stay in sequence after a sort.
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || static_cast<size_t>(section) >= headings_.size()) return QVariant();
  return ToQString(headings_[static_cast<size_t>(section)]);
}

void SizeReportGridColumns(QTableView* grid, bool fill) {
  if (grid == nullptr || grid->model() == nullptr) return;
  const QAbstractItemModel* model = grid->model();
  const QFontMetrics metrics(grid->font());
  const QFontMetrics headingMetrics(grid->horizontalHeader()->font());
  const int margin = metrics.horizontalAdvance(QStringLiteral("0I"));
  // The rows on screen: from the first one shown down by the viewport's height.
  const int rowHeight = std::max(grid->verticalHeader()->defaultSectionSize(), 1);
  // rowAt gives -1 when no row lies at the top, and measuring then starts at row 0.
  const int first = std::max(grid->rowAt(0), 0);
  // The two extra rows cover those partly visible at the edges: a height of 100 with rows of 18
  // gives 5 + 2 = 7. Measuring only these keeps the cost independent of the report's length.
  const int shown = grid->viewport()->height() / rowHeight + 2;
  const int last = std::min(model->rowCount(), first + shown);
  std::vector<int> widest;
  for (int c = 0; c < model->columnCount(); ++c) {
    int w = headingMetrics.horizontalAdvance(model->headerData(c, Qt::Horizontal).toString());
    for (int r = first; r < last; ++r)
      w = std::max(w, metrics.horizontalAdvance(model->index(r, c).data(Qt::DisplayRole).toString()));
    widest.push_back(w + margin);
  }
  const int lineWidth = grid->showGrid() ? 1 : 0;
  // A refill shows its vertical scroll bar only later: its width is not
  // client width to spread.
  int clientWidth = grid->viewport()->width();
  const QScrollBar* bar = grid->verticalScrollBar();
  // Twenty rows of 18 need 360, so in a viewport 300 high the bar's width is taken off beforehand.
  // The product is widened to 64 bits because a long report could overflow an int.
  if (grid->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && !bar->isVisible() &&
      static_cast<int64_t>(model->rowCount()) * rowHeight > grid->viewport()->height())
    clientWidth -= bar->sizeHint().width();
  const std::vector<int> widths = AutoSizeColumnWidths(widest, lineWidth, clientWidth, fill);
  for (size_t c = 0; c < widths.size(); ++c) grid->setColumnWidth(static_cast<int>(c), widths[c]);
}

}  // namespace quorlen
