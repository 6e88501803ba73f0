#include "common/system/grid_column_widths.h"

#include <gtest/gtest.h>

#include <numeric>

namespace quorlen {
namespace {

TEST(GridColumnWidthsTest, ColumnsTakeTheirWidestCellAndFillTheClientWidthExactly) {
  const std::vector<int> widest{40, 25, 60};
  EXPECT_EQ(AutoSizeColumnWidths(widest, 1, 500, false), widest);
  // Spare 500 - 128 = 372: 124 to each column, the remainder 0.
  EXPECT_EQ(AutoSizeColumnWidths(widest, 1, 500, true), (std::vector<int>{164, 149, 184}));
  // Spare 373: 124 each and the remainder 1 to the last column.
  const std::vector<int> filled = AutoSizeColumnWidths(widest, 1, 501, true);
  EXPECT_EQ(filled, (std::vector<int>{164, 149, 185}));
  EXPECT_EQ(std::accumulate(filled.begin(), filled.end(), 0), 501 - 3);
  // A grid narrower than its contents keeps the contents' widths.
  EXPECT_EQ(AutoSizeColumnWidths(widest, 1, 100, true), widest);
  EXPECT_TRUE(AutoSizeColumnWidths({}, 1, 100, true).empty());
}

}  // namespace
}  // namespace quorlen
