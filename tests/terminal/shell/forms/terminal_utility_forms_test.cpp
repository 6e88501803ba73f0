// The terminal's helpers that touch windows: a grid sorted by one column, and
// the status window shown while the server is asked for this terminal's
// merchant.
#include <QApplication>
#include <QLabel>
#include <QTableWidget>

#include "common/forms/Fconcordstatus.h"
#include "common/store/report_query_path.h"
#include "common/system/concord_status.h"
#include "terminal/shell/forms/grid_sort.h"
#include "terminal/shell/terminal_utility.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A cell without an item reads as "", so the expected rows can be written as plain text and a
// missing cell compares equal to an empty one.
Rows GridRows(const QTableWidget& grid) {
  Rows rows;
  for (int r = 0; r < grid.rowCount(); ++r) {
    rows.emplace_back();
    for (int c = 0; c < grid.columnCount(); ++c)
      rows.back().push_back(grid.item(r, c) == nullptr ? "" : grid.item(r, c)->text().toStdString());
  }
  return rows;
}

TEST(GridSortTest, RowsMoveWholeInTheOrderOfTheColumnsKind) {
  testing::QtTestApp();
  QTableWidget grid(3, 2);
  const Rows start = {{"$5.00", "10"}, {"($2.00)", "x"}, {"$10.00", "9"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c)
      grid.setItem(r, c, new QTableWidgetItem(QString::fromStdString(start[size_t(r)][size_t(c)])));
  // Kind 'C' compares amounts, with brackets for a negative one: ($2.00), $5.00, $10.00. As plain
  // text "$10.00" would come before "$5.00". The second column shows that each row's cells travel
  // together.
  SortGridByColumn(&grid, 0, 'C');
  EXPECT_EQ(GridRows(grid), (Rows{{"($2.00)", "x"}, {"$5.00", "10"}, {"$10.00", "9"}}));
  // Each sort starts from the order the last one left, not from `start`. By number 9 comes before
  // 10, and the cell that is no number comes first.
  SortGridByColumn(&grid, 1, 'N');
  EXPECT_EQ(GridRows(grid), (Rows{{"($2.00)", "x"}, {"$10.00", "9"}, {"$5.00", "10"}}));
  SortGridByColumn(&grid, 1, 'T');  // as text "10" comes before "9"
  EXPECT_EQ(GridRows(grid), (Rows{{"$5.00", "10"}, {"$10.00", "9"}, {"($2.00)", "x"}}));
  SortGridByColumn(&grid, 5, 'N');  // no such column: nothing moves
  EXPECT_EQ(GridRows(grid)[0][0], "$5.00");
  // No sort, the one without a column included, may leave the grid's painting switched off or a
  // wait cursor on the application.
  EXPECT_TRUE(grid.updatesEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Notes, when the terminal asks, whether the status window is up and its caption.
class WatchingQueryPath : public TReportQueryPath {
 public:
  // Runs in the middle of the query, so it sees the window as it stands while the terminal waits.
  // The empty answer it returns makes the caller's query fail.
  std::string Ask(const std::string& line) override {
    lines.push_back(line);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* form = qobject_cast<TfrmConcordStatus*>(widget);
      if (form != nullptr && form->isVisible()) captions.push_back(form->lblCaption()->text().toStdString());
    }
    return {};
  }
  std::vector<std::string> lines;
  std::vector<std::string> captions;
};

class StatusAroundQueryTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    // Widgets can only be made once a QApplication exists, so this comes before the status window
    // is set.
    testing::QtTestApp();
    SettingsTest::SetUp();
    previousWindow_ = SetConcordStatusWindow(QtConcordStatusWindow());
    previousPath_ = SetReportQueryPath(path_);
  }
  void TearDown() override {
    // Hidden while the Qt window is still the one in place; after the next lines the call would go
    // to the previous window.
    HideConcordStatus();
    SetReportQueryPath(previousPath_);
    SetConcordStatusWindow(previousWindow_);
    SettingsTest::TearDown();
  }
  // Shared with the terminal's code, so the test can still read the recorded lines and captions
  // after handing the path over.
  std::shared_ptr<WatchingQueryPath> path_ = std::make_shared<WatchingQueryPath>();
  std::shared_ptr<TStatusWindow> previousWindow_;
  std::shared_ptr<TReportQueryPath> previousPath_;
};

TEST_F(StatusAroundQueryTest, TheWindowShowsWhileTheServerIsAskedAndIsGoneAfterwards) {
  WriteInstalled("Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=" +
                                    root_.File("merchant") + "\r\n");
  std::string merchant = "unchanged";
  EXPECT_FALSE(GetClientMerchantID(merchant));
  EXPECT_EQ(merchant, "unchanged");
  // One query sends exactly one line, and the quotation marks are part of it.
  EXPECT_EQ(path_->lines, std::vector<std::string>{"\"GETCLIENTINFO\""});
  // A single caption means that one visible status window was found during the one call of Ask.
  EXPECT_EQ(path_->captions, std::vector<std::string>{"Querying Quorlen Server"});
  EXPECT_FALSE(ConcordStatusShown());
  for (QWidget* widget : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<TfrmConcordStatus*>(widget) != nullptr && widget->isVisible());

  // A window already up keeps its caption through the query.
  ShowConcordStatus("Loading Reports");
  EXPECT_FALSE(GetClientMerchantID(merchant));
  // The list still holds the first query's caption, so only the last entry belongs to this query.
  EXPECT_EQ(path_->captions.back(), "Loading Reports");
}

}  // namespace
}  // namespace quorlen
