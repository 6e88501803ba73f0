/*
 * Checks on a shown two-column grid that AutoSizeGridColumns makes each column as wide as its
 * widest text, header or cell, plus a margin, and that with the flag on the columns also share out
 * the spare viewport width.
 */
#include "common/forms/auto_size_grid_columns.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableWidget>

#include "tests/common/forms/qt_test_app.h"

namespace quorlen {
namespace {

TEST(AutoSizeGridColumnsTest, ColumnsFitTheirWidestTextAndFillTheTable) {
  testing::QtTestApp();
  QTableWidget grid(2, 2);
  grid.setHorizontalHeaderLabels({"Amount", "Description of the item"});
  grid.setItem(0, 0, new QTableWidgetItem("$1,234,567.89"));
  grid.setItem(1, 0, new QTableWidgetItem("1"));
  grid.setItem(0, 1, new QTableWidgetItem("x"));
  grid.resize(900, 300);
  grid.show();
  QApplication::processEvents();

  const QFontMetrics m(grid.font());
  const int margin = m.horizontalAdvance("0I");
  const int w0 = m.horizontalAdvance("$1,234,567.89") + margin;
  const int w1 = m.horizontalAdvance("Description of the item") + margin;

  AutoSizeGridColumns(&grid, false);
  EXPECT_EQ(grid.columnWidth(0), w0);
  EXPECT_EQ(grid.columnWidth(1), w1);

  AutoSizeGridColumns(&grid, true);
  const int client = grid.viewport()->width();
  ASSERT_GT(client, w0 + w1 + 2);
  EXPECT_EQ(grid.columnWidth(0) + grid.columnWidth(1), client - 2);
  // Each column gets half the spare width: with w0 100, w1 200 and a client of 900, 598 is spare
  // and column 0 becomes 399.
  EXPECT_EQ(grid.columnWidth(0), w0 + (client - w0 - w1 - 2) / 2);
}

}  // namespace
}  // namespace quorlen
