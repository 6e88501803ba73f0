// Rows of unknown outcome in the owner's reports: the state each row's notes
// give, the detail's columns (an approved, an unknown-and-reversed and a
// declined sale each with its amount where it belongs), the 40-column text
// and the totals that say what they left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/reports/report_cc_totals.h"
#include "common/reports/report_detail_items.h"
#include "common/reports/report_totals.h"
#include "common/reports/report_tran_totals.h"
#include "common/store/call_journal.h"
#include "common/store/unknown_outcome_row.h"
#include "tests/common/reports/report_fixture.h"

namespace quorlen::testing {
namespace {

using S = TUnknownOutcomeState;

TEST(UnknownOutcomeStateTest, TheLastNoteOfAReversalDecides) {
  const struct {
    std::string description;
    S state;
  } cases[] = {
      {"OUTCOME UNKNOWN - H32 Connection Timed out", S::Unknown},
      {"OUTCOME UNKNOWN", S::Unknown},
      {"", S::Unknown},
      {EndedCallDescription(), S::Unknown},
      {EndedCallDescription(ReversalDueNote("1")), S::ReversalDue},
      {EndedCallDescription(ReversalDueNote(kTimeOutReversalDue)), S::ReversalDue},
      {EndedCallDescription("reversal sent"), S::ReversalDue},
      {EndedCallDescription("reversed"), S::Reversed},
      {EndedCallDescription("reversal not approved (H1032)"), S::ReversalDeclined},
      {EndedCallDescription("reversal declined (05)"), S::ReversalDeclined},
      {EndedCallDescription("not reversed, the connection has no reversal"), S::Unknown},
      // Attempt counts and later notes: the last note of a reversal holds.
      {"OUTCOME UNKNOWN - H32 timed out; reversal due (attempt 3)", S::ReversalDue},
      {"OUTCOME UNKNOWN - H32 timed out; reversal due; reversed", S::Reversed},
      {"OUTCOME UNKNOWN - H32 timed out; reversal declined (05); 2 attempts", S::ReversalDeclined},
      {"OUTCOME UNKNOWN - H32 timed out; REVERSED", S::Reversed},
      // A reason that happens to name a reversal is no note.
      {"OUTCOME UNKNOWN - reversal of an earlier call", S::Unknown},
      // The owner's void or force made for the row settled it, after its reversal note.
      {EndedCallDescription(SettledNote("a void, item 1234")), S::Settled},
      {"OUTCOME UNKNOWN - H32 timed out; reversal due (tried 2); settled by a force, approval 123456", S::Settled},
      {"OUTCOME UNKNOWN - settled by a void, item 1234", S::Unknown},
      // The host approved the sale after its reversal was answered: never
      // plainly reversed, but due again, or standing for the owner to check.
      {"OUTCOME UNKNOWN - x; reversed; host approved late (123456) after it; AVS reversal due", S::ReversalDue},
      {"OUTCOME UNKNOWN - x; reversed; host approved late (123456) after it; " + MayStandNote(), S::Unknown},
      {"OUTCOME UNKNOWN - x; reversed; host approved late (123456) after it; reversed", S::Reversed},
  };
  for (const auto& c : cases) EXPECT_EQ(UnknownOutcomeState(c.description), c.state) << c.description;
  EXPECT_STREQ(UnknownOutcomeStateName(S::Settled), "SETTLED");
  EXPECT_STREQ(UnknownOutcomeStateName(S::Unknown), "UNKNOWN");
  EXPECT_STREQ(UnknownOutcomeStateName(S::Reversed), "REVERSED");
  EXPECT_STREQ(UnknownOutcomeStateName(S::ReversalDeclined), "REV DECLINED");
  EXPECT_STREQ(UnknownOutcomeStateName(S::ReversalDue), "REVERSAL DUE");
}

// What settled a row is read from its last note alone; a description whose
// last note is another, or that is cut, empty or holds a NUL, names nothing.
TEST(UnknownOutcomeStateTest, WhatSettledTheRowIsItsLastNote) {
  const struct {
    std::string description;
    std::string what;
  } cases[] = {
      {"OUTCOME UNKNOWN - H32 timed out; settled by a void, item 1234", "a void, item 1234"},
      {"OUTCOME UNKNOWN - H32; settled by a force, approval 123456", "a force, approval 123456"},
      {"OUTCOME UNKNOWN - H32; settled by ", ""},
      {"OUTCOME UNKNOWN - H32; settled by a void, item 1234; reversed", ""},
      {"OUTCOME UNKNOWN - settled by a void, item 1234", ""},
      {"OUTCOME UNKNOWN - H32; settled", ""},
      {"", ""},
      {std::string("OUTCOME UNKNOWN - H32; settled by a void,\0 item 1", 49), std::string("a void,\0 item 1", 15)},
  };
  for (const auto& c : cases) EXPECT_EQ(SettledByNote(c.description), c.what) << c.description;
}

class UnknownOutcomeReportTest : public ReportTest {
 protected:
  // An approved sale of $25.00, a sale of $12.50 whose outcome is unknown and
  // which was reversed (stored as the time-out path stores it: no host time),
  // and a declined sale of $7.00.
  void StoreThreeSales() {
    Store(Row("08:00:00", "1", "1", "2500"));
    TQVTransactionValues unknown =
        UnknownOutcomeRow(Row("09:15:30", "1", "2", "1250"), "H32 Connection Timed out; reversed");
    ASSERT_TRUE(unknown.DATE_TIME.empty());
    Store(unknown);
    TQVTransactionValues declined = Row("10:00:00", "1", "3", "700");
    declined.RESULTCODE = "005";
    declined.DESCRIPTION = "DECLINED";
    declined.APPROVALCODE.clear();
    declined.BATCHAMT = "0";
    Store(declined);
  }
};

TEST_F(UnknownOutcomeReportTest, EachSaleShowsItsAmountInItsOwnColumn) {
  StoreThreeSales();
  TReportDetailItems items;
  items.Load("Date Range", {}, Day(2), Day(2));
  ASSERT_EQ(items.Count(), 3);
  const struct {
    std::string result, code, approved, unknown, date, time;
  } expected[] = {
      {"APPROVED", "000", "$25.00", "", "20260302", "080000"},
      {"REVERSED", "UNK", "", "$12.50", "20260302", "091530"},
      {"DECLINED", "005", "$7.00", "", "20260302", "100000"},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TReportDetailItemsColumn& row = items.GetColumn(i);
    EXPECT_EQ(DetailResultText(row), expected[i].result);
    EXPECT_EQ(row[dcACTIONCODE], expected[i].code);
    EXPECT_EQ(DetailApprovedPennies(row), expected[i].approved);
    EXPECT_EQ(DetailUnknownPennies(row), expected[i].unknown);
    EXPECT_EQ(row[dcDATE], expected[i].date);
    EXPECT_EQ(row[dcTIME], expected[i].time);
  }
  // The row keeps its whole description for the viewer, and no approved amount.
  const TReportDetailItemsColumn& unknown = items.GetColumn(1);
  EXPECT_EQ(unknown[dcVERBIAGE], "OUTCOME UNKNOWN - H32 Connection Timed out; reversed");
  EXPECT_EQ(unknown[dcAPPROVEDAMOUNT], "");
  EXPECT_EQ(unknown[dcAPPROVEDAMOUNT2], "1250");
}

TEST_F(UnknownOutcomeReportTest, TheTextGivesTheUnknownRowAThirdLineWithinItsColumns) {
  FixClock(2026, 3, 14);
  StoreThreeSales();
  TReportDetailItems items;
  items.Load("Date Range", {}, Day(2), Day(2));
  std::vector<std::string> lines;
  ASSERT_TRUE(items.PrintToStrings(lines, ""));
  const std::vector<std::string> rows(lines.end() - 7, lines.end());
  // The unknown row has no item or batch: the host never gave them.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "CC Purch  S      1    7      000  A1    ",
                      " 411111XXXXXX1111  V   $25.00     $25.00",
                      "CC Purch  S                  UNK        ",
                      " 411111XXXXXX1111  V                    ",
                      " REVERSED     03/02/26 09:15      $12.50",
                      "CC Purch  S      3    7      005        ",
                      " 411111XXXXXX1111  V    $7.00           ",
                  }));
  for (const std::string& line : lines) EXPECT_LE(line.size(), 40u) << line;
}

TEST_F(UnknownOutcomeReportTest, TotalsSayHowManyRowsTheyLeftOut) {
  StoreThreeSales();
  // The reversed sale moved no money: only this one is left out.
  Store(UnknownOutcomeRow(Row("11:00:00", "1", "4", "900"), "H32 Connection Timed out"));
  TReportTranTotals totals;
  totals.Load("Date Range", {}, Day(2), Day(2));
  EXPECT_EQ(totals.UnknownLeftOut(), 1);
  std::vector<std::string> lines;
  totals.BuildTextReport(lines, "");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "Not counted: 1 of unknown outcome");
  EXPECT_EQ(lines[lines.size() - 2], "");

  TReportCCTotals cards;
  cards.Load("Date Range", {}, Day(2), Day(2));
  EXPECT_EQ(cards.UnknownLeftOut(), 1);
  lines.clear();
  cards.BuildTextReport(lines, "");
  EXPECT_EQ(lines.back(), "Not counted: 1 of unknown outcome");

  // Without such rows nothing is added.
  EXPECT_EQ(UnknownOutcomeNote(0), "");
  TReportTranTotals other;
  other.Load("Date Range", {}, Day(3), Day(3));
  EXPECT_EQ(other.UnknownLeftOut(), 0);
}

}  // namespace
}  // namespace quorlen::testing
