// The 40-column detail report text and the report utilities.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/reports/report_detail_items.h"
#include "common/reports/report_text_line.h"
#include "common/reports/report_tran_totals.h"
#include "common/store/report_utility.h"
#include "tests/common/reports/report_fixture.h"
#include "tests/support/scoped_time_zone.h"

namespace quorlen::testing {
namespace {

// Checks the printed detail line by line against whole expected texts, then the line builder and
// the small report helpers by themselves. Print loads the day's rows and lets PrintToStrings
// append to a list that already holds a line; Title builds the lines expected before the rows.
// These five lines end every title, whether rows follow or not. The printed date comes from the
// clock, so a test has to fix it before it prints.
const std::vector<std::string> kHead = {
    "",
    "----------------------------------------",
    "Type      K A C  Item Batch  Rslt Appr  ",
    " Credit Card#      T  Amount$     Batch$",
    "----------------------------------------",
};

class ReportDetailTextTest : public ReportTest {
 protected:
  std::vector<std::string> Print() {
    TReportDetailItems items;
    items.Load("Date Range", {}, Day(2), Day(2));
    // The line already in the list must still be there afterwards, which shows that printing
    // appends and does not clear.
    std::vector<std::string> lines{"kept"};
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_TRUE(items.PrintToStrings(lines, "03/02/2026 - 03/02/2026"));
    return lines;
  }
  static std::vector<std::string> Title(const std::string& storeName) {
    std::vector<std::string> lines{"kept", "Quorlen Transaction Detail"};
    // Without a store name its line is left out altogether, not printed blank.
    if (!storeName.empty()) lines.push_back(storeName);
    lines.push_back("Printed 03/14/2026");
    lines.push_back("03/02/2026 - 03/02/2026");
    lines.insert(lines.end(), kHead.begin(), kHead.end());
    return lines;
  }
};

TEST_F(ReportDetailTextTest, AnEmptyListGivesItsHeadWithAndWithoutAStoreName) {
  FixClock(2026, 3, 14);
  EXPECT_EQ(Print(), Title(""));
  // The quotes belong to the ini syntax and must not be printed. The next Print has to pick up the
  // new name in the same run.
  WriteInstalled("Quorlen.ini", "[RECEIPTS]\r\nSTORE_NAME=\"Corner Shop\"\r\n");
  EXPECT_EQ(Print(), Title("Corner Shop"));
  EXPECT_EQ(Print().size(), 10u);  // the caller's line and nine
}

TEST_F(ReportDetailTextTest, TwoLinesPerRowAtTheirPositions) {
  FixClock(2026, 3, 14);
  auto row = [](const std::string& time, const std::string& type, const std::string& item, const std::string& cents,
                const std::string& batchCents) {
    TQVTransactionValues v = Row(time, type, item, cents);
    v.BATCHAMT = batchCents;
    return v;
  };
  // The first row fills the letters under K, A and C: the entry S, the AVS result Y and the CVV
  // result M.
  TQVTransactionValues first = row("08:00:00", "1", "1", "1250", "1250");
  first.AVSRESULT = "Y";
  first.CVVRESULT = "M";
  Store(first);
  // A declined row leaves both the approval and the batch amount blank, though its amount of $5.00
  // still prints.
  TQVTransactionValues declined = row("08:01:00", "1", "2", "500", "0");
  declined.ACCOUNT = "5454545454545454";
  declined.ACCOUNTTYPE = "MAS";
  declined.ACCOUNTENTRY = "K";
  declined.RESULTCODE = "005";
  declined.APPROVALCODE.clear();
  Store(declined);
  Store(row("08:02:00", "7", "3", "2000", "0"));
  // Its batch amount is zero like that of the two rows before, yet it prints $0.00 where they stay
  // blank. So the blank comes from the kind of row, not from the zero.
  Store(row("08:03:00", "4", "4", "1000", "0"));
  // The amount column is 8 wide and the batch column 10. $10000.00 takes 9 places, so the first
  // drops its dollar sign and the second keeps it.
  Store(row("08:04:00", "1", "5", "1000000", "1000000"));
  // ($100.00) is one place too wide as well, and only the sign goes: the parentheses stay, since
  // they mark the amount as a credit.
  Store(row("08:05:00", "4", "6", "10000", "10000"));
  // 1000000.00 needs 10 places even without its sign. It just fits the batch column, while the
  // amount column prints stars and not a number cut short.
  Store(row("08:06:00", "1", "7", "100000000", "100000000"));

  std::vector<std::string> expected = Title("");
  const std::vector<std::string> rows = {
      "CC Purch  S Y M  1    7      000  A1    ", " 411111XXXXXX1111  V   $12.50     $12.50",
      "CC Purch  K      2    7      005        ", " 545454XXXXXX5454  MC   $5.00           ",
      "CC Pre-A  S      3    7      000  A3    ", " 411111XXXXXX1111  V   $20.00           ",
      "CC Retur  S      4    7      000  A4    ", " 411111XXXXXX1111  V ($10.00)      $0.00",
      "CC Purch  S      5    7      000  A5    ", " 411111XXXXXX1111  V 10000.00  $10000.00",
      "CC Retur  S      6    7      000  A6    ", " 411111XXXXXX1111  V (100.00)    $100.00",
      "CC Purch  S      7    7      000  A7    ", " 411111XXXXXX1111  V ******** 1000000.00",
  };
  expected.insert(expected.end(), rows.begin(), rows.end());
  EXPECT_EQ(Print(), expected);
}

TEST(ReportTextLineTest, ValuesAreCutAtTheirWidthAndTheLine) {
  // Positions count from 1 to 40. The second text has a width of 5, but only its first three
  // characters fit from position 38.
  EXPECT_EQ(TReportTextLine().Put(1, 3, "abcdef").Put(38, 5, "xyz12").Text(),
            "abc                                  xyz");
  // A start at 0 or 41 lies outside the line, so the text is dropped whole and the line stays
  // blank.
  EXPECT_EQ(TReportTextLine().Put(0, 3, "a").Put(41, 1, "b").Text(), std::string(40, ' '));
  EXPECT_EQ(TReportTextLine().PutRight(1, 4, 6, "ab").Text().substr(0, 6), "      ");
  // The same $1.00 in widths of 5, 4 and 3 prints whole, then without its dollar sign, then as
  // stars.
  EXPECT_EQ(TReportTextLine().PutMoney(1, 5, "$1.00").PutMoney(6, 4, "$1.00").PutMoney(10, 3, "$1.00").Text()
                .substr(0, 12),
            "$1.001.00***");
}

TEST(ReportUtilitiesTest, SplitDelimitedAsATable) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  };
  // An empty item becomes a single space, after a final delimiter and for an empty text too, so
  // the list never comes back empty.
  const Case cases[] = {{"a, ,b", {"a", " ", "b"}}, {"a,b,", {"a", "b", " "}}, {"", {" "}}};
  for (const Case& c : cases) {
    // The old entry must be gone afterwards: unlike printing, splitting replaces what the list
    // held.
    std::vector<std::string> items{"old"};
    TReportUtility::SplitDelimited(c.text, ',', items);
    EXPECT_EQ(items, c.items) << c.text;
  }
}

TEST(ReportUtilitiesTest, EasternTimeOffsetFromTheTimeZoneDatabase) {
  struct Case {
    const char* zone;
    int hours;
    int minutes;
  };
  // The offset is the zone's standard time less Eastern standard time. Marquesas is 9:30 behind
  // UTC and Eastern 5:00, which gives -4 and 30: the sign is on the hours only. Phoenix is always
  // 7 hours behind UTC, and -2 is its distance from standard time, not from daylight time.
  const Case cases[] = {{"America/New_York", 0, 0},    {"America/Chicago", -1, 0}, {"America/Los_Angeles", -3, 0},
                        {"Pacific/Marquesas", -4, 30}, {"America/Phoenix", -2, 0}};
  for (const Case& c : cases) {
    const ScopedTimeZone zone(c.zone);
    // No zone gives 99, so an output the call left unset would fail the check.
    int hours = 99;
    int minutes = 99;
    EXPECT_TRUE(TReportUtility::GetEasternTimeOffset(hours, minutes));
    EXPECT_EQ(hours, c.hours) << c.zone;
    EXPECT_EQ(minutes, c.minutes) << c.zone;
  }
}

TEST(ReportUtilitiesTest, ColumnCaptionsAndCardTypeNames) {
  // The numbers sit at the edges of the caption table: -1 has a caption of its own, while 0, 28
  // and 47 fall outside the captioned ranges.
  const std::pair<int, const char*> captions[] = {{-1, "No Field"},        {0, "Invalid Column"},
                                                  {13, "Approved $"},      {27, "Register"},
                                                  {28, "Invalid Column"},  {44, "Debit Account Type"},
                                                  {46, "Debit Trace Num"}, {47, "Invalid Column"}};
  for (const auto& [column, caption] : captions) EXPECT_EQ(TReportUtility::ColumnCaption(column), caption) << column;
  const char* const names[] = {"Unknown", "MasterCard", "VISA", "American Express", "Diners Club",
                               "Discover", "Debit", "JCB", "Unknown"};
  // Type 8 is one past the last named card and reads Unknown, the same as type 0.
  for (int type = 0; type <= 8; ++type) EXPECT_EQ(TReportTranTotals::GetCardTypeName(type), names[type]) << type;
}

}  // namespace
}  // namespace quorlen::testing
