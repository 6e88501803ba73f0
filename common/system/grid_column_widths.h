#pragma once
// Column widths of a grid sized to its contents: each column as wide as its
// widest cell plus a margin, and with `fill` the spare width of the grid shared
// out so the columns and their grid lines fill the client width exactly.
#include <vector>

namespace quorlen {

// `widest[c]`: the widest text of column c plus the margin ("0I"). The grid's
// line width counts once per column.
std::vector<int> AutoSizeColumnWidths(const std::vector<int>& widest, int lineWidth, int clientWidth, bool fill);

}  // namespace quorlen
