// The monitor's log grid model over the log's rows: after each refresh the
// view sees exactly the rows, however many lines came (or left) between two.
#include "server/shell/forms/log_grid.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

#include <string>

#include "tests/common/forms/qt_test_app.h"

namespace quorlen {
namespace {

class LogGridModelTest : public ::testing::Test {
 protected:
  LogGridModelTest() { testing::QtTestApp(); }

  void Refresh() { model_.Refresh(); }
  int Rows() const { return model_.rowCount(); }
  QString Text(int row) const { return model_.index(row, 1).data().toString(); }
  void Add(int first, int last) {
    for (int i = first; i <= last; ++i) ring_.Add("12/14 10:00:00", "line " + std::to_string(i));
  }

  TLogRing ring_;
  TLogGridModel model_{ring_, nullptr};
  // Checks every signal of the model against its rows as they are told.
  QAbstractItemModelTester tester_{&model_, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(LogGridModelTest, TheViewFollowsTheRowsAcrossShiftsNoticesAndClears) {
  model_.SetHeadings({"Time", "Description"});
  EXPECT_EQ(model_.headerData(1, Qt::Horizontal).toString(), "Description");
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Text(0), "");

  Add(1, 1);  // fills the empty row in place
  Refresh();
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Text(0), "line 1");
  EXPECT_EQ(model_.index(0, 0).data().toString(), "12/14 10:00:00");

  Add(2, 10);
  Refresh();
  ASSERT_EQ(Rows(), 10);
  EXPECT_EQ(Text(9), "line 10");

  // More lines than the rows hold between two looks: only the newest 500.
  Add(11, 710);
  Refresh();
  ASSERT_EQ(Rows(), 500);
  EXPECT_EQ(Text(0), "line 211");
  EXPECT_EQ(Text(499), "line 710");

  Add(711, 720);
  Refresh();
  ASSERT_EQ(Rows(), 500);
  EXPECT_EQ(Text(0), "line 221");
  EXPECT_EQ(Text(499), "line 720");

  ring_.AddNotice("12/14 10:00:01", "notice");
  Refresh();
  ASSERT_EQ(Rows(), 501);
  EXPECT_EQ(Text(500), "notice");

  ring_.Clear();
  Add(1, 3);
  Refresh();
  ASSERT_EQ(Rows(), 3);
  EXPECT_EQ(Text(0), "line 1");
  ring_.Clear();
  Refresh();
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Text(0), "");
}

}  // namespace
}  // namespace quorlen
