#pragma once
// The grids of the look-up windows: read-only, whole rows selected, headings
// above; filled from rows of texts, one empty row when there are none.
#include <QColor>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "common/base/text_helpers.h"

#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"

namespace quorlen {

inline QTableWidget* NewLookupGrid(const char* name, const QStringList& headings) {
  auto* grid = Named(new QTableWidget(1, static_cast<int>(headings.size())), name);
  grid->setHorizontalHeaderLabels(headings);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->hide();
  // Headings of selected rows' columns would turn bold and outgrow the
  // widths measured for them.
  grid->horizontalHeader()->setHighlightSections(false);
  return grid;
}

template <size_t N>
QTableWidget* NewLookupGrid(const char* name, const std::array<const char*, N>& headings) {
  QStringList labels;
  for (const char* heading : headings) labels << heading;
  return NewLookupGrid(name, labels);
}

template <size_t N>
void FillLookupGrid(QTableWidget* grid, const std::vector<std::array<std::string, N>>& rows) {
  grid->clearContents();
  grid->setRowCount(std::max(static_cast<int>(rows.size()), 1));
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < N; ++c)
      grid->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(ToQString(rows[r][c])));
  grid->selectRow(0);
}

// The pickers' cells: the card number column drawn masked while the cell
// keeps the whole number; the cells of marked rows struck out in the
// highlight colour; those of rows the picker shows but will not hand back
// (`closed`) greyed.
class TPickDelegate : public QStyledItemDelegate {
 public:
  TPickDelegate(std::function<bool(int row)> marked, int accountColumn, QColor highlight, QObject* parent,
                std::function<bool(int row)> closed = {})
      : QStyledItemDelegate(parent),
        marked_(std::move(marked)),
        closed_(std::move(closed)),
        accountColumn_(accountColumn),
        highlight_(highlight) {}
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() == accountColumn_) option->text = ToQString(MaskAccountMiddle(FromQString(option->text)));
    if (closed_ && closed_(index.row()) && !(option->state & QStyle::State_Selected)) {
      option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Disabled, QPalette::Text));
    }
    if (!marked_(index.row())) return;
    option->font.setStrikeOut(true);
    if (!(option->state & QStyle::State_Selected)) option->palette.setColor(QPalette::Text, highlight_);
  }

 private:
  std::function<bool(int row)> marked_;
  std::function<bool(int row)> closed_;
  int accountColumn_;
  QColor highlight_;
};

}  // namespace quorlen
