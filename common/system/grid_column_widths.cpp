/*
 * Widens columns evenly to fill the grid but never narrows them, so contents wider than the client
 * area keep their widths.
 */
#include "common/system/grid_column_widths.h"

namespace quorlen {

std::vector<int> AutoSizeColumnWidths(const std::vector<int>& widest, int lineWidth, int clientWidth, bool fill) {
  std::vector<int> widths = widest;
  if (widths.empty()) return widths;
  const int count = static_cast<int>(widths.size());
  int total = 0;
  for (int w : widest) total += w + lineWidth;
  if (!fill || total >= clientWidth) return widths;
  const int spare = clientWidth - total;
  // Widths 50, 60, 40 with line width 1 in 170 leave 17: 5 each, and the last column takes the
  // remaining 2.
  for (int& w : widths) w += spare / count;
  widths.back() += spare % count;
  return widths;
}

}  // namespace quorlen
