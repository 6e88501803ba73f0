#pragma once
// Sorting a grid of texts by one column, ascending, whole rows moved: 'N'
// whole numbers, 'C' amounts, any other kind text without regard to case.
class QTableWidget;

namespace quorlen {

// The grid is painted once at the end; painting and the cursor come back
// however the sort ends.
void SortGridByColumn(QTableWidget* grid, int column, char kind);

}  // namespace quorlen
