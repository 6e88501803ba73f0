#pragma once
// The grids of the look-up windows: read-only, whole rows selected, headings
// above; filled from rows of texts, one empty row when there are none.
#include <QHeaderView>
#include <QTableWidget>
#include <array>
#include <string>
#include <vector>

#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"

namespace quorlen {

template <size_t N>
QTableWidget* NewLookupGrid(const char* name, const std::array<const char*, N>& headings) {
  auto* grid = Named(new QTableWidget(1, static_cast<int>(N)), name);
  QStringList labels;
  for (const char* heading : headings) labels << heading;
  grid->setHorizontalHeaderLabels(labels);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->hide();
  return grid;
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

}  // namespace quorlen
