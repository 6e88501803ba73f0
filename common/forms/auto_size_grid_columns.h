#pragma once
// Sizes the columns of a table to their contents: each column as wide as its
// widest cell (and heading) in the table's font plus the width of "0I"; with
// `fill`, a table wider than its contents shares the spare width out so the
// columns and grid lines fill its client area exactly.
class QTableView;

namespace quorlen {

void AutoSizeGridColumns(QTableView* grid, bool fill);

}  // namespace quorlen
