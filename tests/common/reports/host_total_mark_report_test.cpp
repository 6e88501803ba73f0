// Rows the host's batch total lacked in the owner's reports: the result
// column names the state, the printed detail gives the row a line of its
// own, the row keeps its approved amount, and a marked return is still the
// return its void names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/reports/host_total_review.h"
#include "common/reports/report_detail_items.h"
#include "common/store/host_total_mark.h"
#include "platform/system_root.h"
#include "tests/common/reports/report_fixture.h"

namespace quorlen::testing {
namespace {

TEST(HostTotalMarkTest, TheNoteFollowsTheVerbiageOnceAndReadsBack) {
  const std::string marked = WithHostTotalLacksNote("AP");
  EXPECT_EQ(marked, std::string("AP; ") + kHostTotalLacksNote);
  EXPECT_TRUE(HostTotalLacks(marked));
  EXPECT_EQ(WithHostTotalLacksNote(marked), marked);
  EXPECT_EQ(HostVerbiage(marked), "AP");
  for (const std::string& plain : {std::string("AP"), std::string(), std::string("AP BATCH MISMATCH"),
                                   std::string(kHostTotalLacksNote)}) {
    EXPECT_FALSE(HostTotalLacks(plain)) << plain;
    EXPECT_EQ(HostVerbiage(plain), plain);
  }
  // A verbiage as long as the column keeps the whole note.
  const std::string longest = WithHostTotalLacksNote(std::string(100, 'V'));
  EXPECT_EQ(longest.size(), 100u);
  EXPECT_TRUE(HostTotalLacks(longest));
}

class HostTotalMarkReportTest : public ReportTest {
 protected:
  // A sale of $25.00 the host's total lacked, a return of $10.00 it lacked
  // too, and the void of that return.
  void StoreMarkedRows() {
    TQVTransactionValues sale = Row("08:00:00", "1", "1", "2500");
    sale.DESCRIPTION = WithHostTotalLacksNote("AP");
    Store(sale);
    TQVTransactionValues ret = Row("09:00:00", "4", "2", "-1000");
    ret.DESCRIPTION = WithHostTotalLacksNote("AP");
    Store(ret);
    // Unsigned: the void of a sale would be shown as a credit.
    TQVTransactionValues voided = Row("10:00:00", "6", "2", "1000");
    voided.DESCRIPTION = "AP";
    Store(voided);
  }
};

TEST_F(HostTotalMarkReportTest, TheResultColumnNamesTheStateAndTheAmountStaysApproved) {
  StoreMarkedRows();
  TReportDetailItems items;
  items.Load("Date Range", {}, Day(2), Day(2));
  ASSERT_EQ(items.Count(), 3);
  const struct {
    std::string result, code, approved;
    bool toSettle;
  } expected[] = {
      {kHostTotalLacksState, "000", "$25.00", true},
      {kHostTotalLacksState, "000", "($10.00)", true},
      // Still the void of an approved return, not of a sale.
      {"AP", "000", "$10.00", false},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TReportDetailItemsColumn& row = items.GetColumn(i);
    EXPECT_EQ(DetailResultText(row), expected[i].result);
    EXPECT_EQ(row[dcACTIONCODE], expected[i].code);
    EXPECT_EQ(DetailApprovedPennies(row), expected[i].approved);
    EXPECT_EQ(DetailUnknownPennies(row), "");
    EXPECT_EQ(DetailRowToSettle(row), expected[i].toSettle);
  }
  // The whole description stays for the viewer.
  EXPECT_EQ(items.GetColumn(0)[dcVERBIAGE], std::string("AP; ") + kHostTotalLacksNote);
}

// A point of sale reads the host's text as the host sent it ("AP"); our own
// terminal, which asks for the marks, still reads the row as the host's total
// lacking it.
TEST_F(HostTotalMarkReportTest, ThePacketGivesAPointOfSaleTheHostsOwnText) {
  StoreMarkedRows();
  ForceDirectories(root_.File("Tran"));
  for (const bool withMarks : {false, true}) {
    SCOPED_TRACE(withMarks);
    TReportDetailItems items;
    items.Load("Date Range", {}, Day(2), Day(2));
    items.PacketWithMarks = withMarks;
    ASSERT_TRUE(items.SaveAsDataPacket("C:\\Tran\\", "MARKS", "QVXMLANS"));
    const std::string packet = root_.Read("Tran/MARKS.QVXMLANS");
    EXPECT_EQ(packet.find(kHostTotalLacksNote) != std::string::npos, withMarks);
    TReportDetailItems read;
    ASSERT_TRUE(read.LoadFromDataPacket(root_.File("Tran/MARKS.QVXMLANS")));
    ASSERT_EQ(read.Count(), 3);
    EXPECT_EQ(read.GetColumn(0)[dcVERBIAGE], withMarks ? std::string("AP; ") + kHostTotalLacksNote : "AP");
    EXPECT_EQ(DetailResultText(read.GetColumn(0)), withMarks ? kHostTotalLacksState : "AP");
    EXPECT_EQ(DetailResultText(read.GetColumn(2)), "AP");
  }
}

TEST_F(HostTotalMarkReportTest, ThePrintedDetailGivesTheMarkedRowALineWithItsState) {
  FixClock(2026, 3, 14);
  StoreMarkedRows();
  TReportDetailItems items;
  items.Load("Date Range", {}, Day(2), Day(2));
  std::vector<std::string> lines;
  ASSERT_TRUE(items.PrintToStrings(lines, ""));
  // Each marked row: its two lines, its state and what the state asks of the owner.
  const std::vector<std::string> rows(lines.end() - 12, lines.end());
  ASSERT_EQ(rows.size(), 12u);
  for (const size_t state : {2u, 7u}) {
    SCOPED_TRACE(state);
    EXPECT_EQ(rows[state], state == 2 ? " HOST LACKS   03/02/26 08:00            "
                                      : " HOST LACKS   03/02/26 09:00            ");
    EXPECT_EQ(rows[state + 1], "  not in the host's batch total: find it");
    EXPECT_EQ(rows[state + 2], "  on the processor's statement");
  }
  for (const std::string& line : lines) EXPECT_LE(line.size(), 40u) << line;
}

// The settlement review lists the rows of the reviewed batch the host's total
// lacked, whichever width the review gives the batch number in.
TEST_F(HostTotalMarkReportTest, TheSettlementReviewNamesTheRowsOfItsBatch) {
  EXPECT_EQ(ReviewedBatchNumbers("00007"), (std::vector<std::string>{"00007", "0007"}));
  EXPECT_EQ(ReviewedBatchNumbers("0007"), (std::vector<std::string>{"0007"}));
  EXPECT_EQ(ReviewedBatchNumbers("12345"), (std::vector<std::string>{"12345"}));
  EXPECT_EQ(ReviewedBatchNumbers("00000"), (std::vector<std::string>{"00000", "0000"}));
  EXPECT_TRUE(ReviewedBatchNumbers("").empty());

  FixClock(2026, 3, 2);
  StoreMarkedRows();
  // Another batch's marked row stays out.
  TQVTransactionValues other = Row("11:00:00", "1", "9", "700");
  other.BATCHNO = "0008";
  other.DESCRIPTION = WithHostTotalLacksNote("AP");
  Store(other);
  const std::vector<std::string> expected = {"Not in the host's batch total:", "(settle with the processor)",
                                             "Item 1  $25.00  411111XXXXXX1111",
                                             "Item 2  ($10.00)  411111XXXXXX1111", ""};
  EXPECT_EQ(HostTotalLacksReviewLines("MID-1", "7"), expected);
  EXPECT_TRUE(HostTotalLacksReviewLines("MID-2", "7").empty());
  EXPECT_TRUE(HostTotalLacksReviewLines("MID-1", "").empty());
}

}  // namespace
}  // namespace quorlen::testing
