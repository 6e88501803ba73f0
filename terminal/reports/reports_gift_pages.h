#pragma once
// The gift-card pages of the reports window without their widgets: the cells
// of the gift detail, activity and liability grids by column, and the sort
// keys of the gift detail page's three sort lists. Accounts are shown masked
// (first six and last four digits) on every gift grid.
#include <array>
#include <string>
#include <vector>

#include "common/store/gift_detail_items.h"
#include "terminal/reports/gift_activity.h"
#include "terminal/reports/gift_liability.h"
#include "terminal/reports/reports_grid_source.h"
#include "terminal/reports/reports_window_pages.h"

namespace quorlen {

// One grid column: its heading and the cell text of a row.
template <typename Row>
struct TCellColumn {
  const char* heading;
  std::string (*cell)(const Row& row);
};

extern const std::array<TCellColumn<TReportGCDetailRow>, 19> kGFDetailColumns;
extern const std::array<TCellColumn<TGCActivityRow>, 6> kGFActivityColumns;
extern const std::array<TCellColumn<TGCLiabilityRow>, 8> kGFLiabilityColumns;

// The text of a liability row without a date.
inline constexpr const char* kNoLiabilityDate = "n/a";

// The cell functions of a column table, in column order, for a grid source.
template <typename Row, std::size_t N>
std::vector<typename TCellTableSource<Row>::TCell> CellFunctions(const std::array<TCellColumn<Row>, N>& columns) {
  std::vector<typename TCellTableSource<Row>::TCell> cells;
  for (const TCellColumn<Row>& column : columns) cells.emplace_back(column.cell);
  return cells;
}

// Sorts the gift detail rows by the three sort lists' item indexes.
void SortGFDetailItems(TReportGCDetailItems& report, int sort1, int sort2, int sort3);

}  // namespace quorlen
