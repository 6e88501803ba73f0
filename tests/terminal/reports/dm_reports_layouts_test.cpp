// Each layout from its fixture through the recording painter, against its
// golden listing of what each page draws (band | column caption | text).
// QUORLEN_UPDATE_GOLDEN=1 writes the goldens anew instead of comparing.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/terminal/reports/report_test_support.h"

namespace quorlen {
namespace {

using testing::ReadTextFile;
using testing::ReportTestFile;

// Prints whole layouts from fixture files or generated rows into a recording painter, which keeps
// the page, band, column caption, position, width and scale of each text. One test compares
// complete listings with the goldens; the others pin rules that a listing does not explain: column
// scaling, store names in titles, page breaks around groups, page counts and margins. Store name
// and label captions are set before printing, because they become part of what is drawn.
class DmReportsLayoutsTest : public testing::ReportsTest {};

TEST_F(DmReportsLayoutsTest, EveryLayoutDrawsItsGolden) {
  // The goldens contain the store name and the two group captions, so both must be set as they
  // were when the goldens were written.
  StoreName("Main Street");
  dmReports->rptCCTotals.SetLabelCaption("pplblCCTotalsGroupBy", "Clerk  - ");
  dmReports->rptTranTotals.SetLabelCaption("pplblTranTotalsGroupBy", "Clerk  - ");
  // Only the presence of the variable counts; a value of 0 also switches to writing.
  const bool update = std::getenv("QUORLEN_UPDATE_GOLDEN") != nullptr;
  // A layout added to the module fails here first, as a reminder that it needs a fixture and a
  // golden of its own and that this count must follow.
  ASSERT_EQ(dmReports->Reports().size(), 13u);
  for (const auto& report : dmReports->Reports()) {
    SCOPED_TRACE(report->Name());
    const TRecordingPainter painter = Print(report->Name(), ReportTestFile("fixtures/" + report->Name() + ".csv"));
    const std::string golden = ReportTestFile("golden/" + report->Name() + ".txt");
    if (update) {
      std::ofstream(golden, std::ios::binary) << painter.Listing();
      // Nothing is compared in an update run, so it passes whatever the layouts draw.
      continue;
    }
    EXPECT_EQ(painter.Listing(), ReadTextFile(golden));
  }
}

// Columns too wide for the page are narrowed by one scale: every cell's text
// is squeezed alike, a short one as much as a long one.
TEST_F(DmReportsLayoutsTest, NarrowedColumnsSqueezeEveryCellAlike) {
  // 300 wide letters in a single cell are more than the page can hold. The second row has "OK" in
  // that column, so it shows that short cells are narrowed too.
  const std::string wide(300, 'W');
  const std::string text = "CC Sale," + wide + ",1001,012,100,03/14/26,10:15:00,000,A1,100,R1,S,,,411111XXXXXX1111,V,"
                           "1228,,,,Ann,03/14/2026 to 03/14/2026\r\n"
                           "CC Sale,OK,1002,012,100,03/14/26,10:16:00,000,A2,100,R2,S,,,411111XXXXXX1111,V,1228,,,,Ann,"
                           "03/14/2026 to 03/14/2026\r\n";
  const TRecordingPainter painter = PrintText("rptDetail", text);
  std::vector<double> scales;
  for (const TReportText& drawn : painter.texts) {
    if (drawn.band == "Detail" && !drawn.caption.empty()) scales.push_back(drawn.scale);
    // The scale belongs to the columns; titles and page numbers keep their full width.
    if (drawn.band == "Header" || drawn.band == "Footer") { EXPECT_EQ(drawn.scale, 1) << drawn.text; }
  }
  ASSERT_FALSE(scales.empty());
  EXPECT_LT(scales.front(), 1);
  // Exact equality is meant: one factor is worked out for the page and used for every cell, not a
  // separate one for each text.
  for (double scale : scales) EXPECT_EQ(scale, scales.front());
}

TEST_F(DmReportsLayoutsTest, TitlesCarryTheStoreNameWhenOneIsSet) {
  const std::string file = ReportTestFile("fixtures/rptDetail.csv");
  EXPECT_EQ(Texts(Print("rptDetail", file), "Header", "").at(0), "Quorlen Transaction Detail");
  StoreName("Main Street");
  // The same file printed again picks up the new name, so this layout loads the settings on each
  // print.
  EXPECT_EQ(Texts(Print("rptDetail", file), "Header", "").at(0), "Quorlen Transaction Detail - Main Street");
  // The gift layouts do not reload the settings: they show the name as last loaded.
  StoreName("Other Street");
  EXPECT_EQ(Texts(Print("rptGFLiability", ReportTestFile("fixtures/rptGFLiability.csv")), "Header", "").at(0),
            "Quorlen Gift Card Liability - Main Street");
  EXPECT_EQ(Texts(Print("rptTWLChecks", ReportTestFile("fixtures/rptTWLChecks.csv")), "Header", "").at(0),
            "Quorlen Checks - Main Street");
}

TEST_F(DmReportsLayoutsTest, CardTotalsStartEachGroupOnAPageUnderTheCallersCaption) {
  const std::string file = ReportTestFile("fixtures/rptCCTotals.csv");
  TRecordingPainter painter = Print("rptCCTotals", file);
  ASSERT_EQ(painter.Pages(), 2);
  // Each group header draws two texts, the caption and the group's name, so two groups give four.
  EXPECT_EQ(Texts(painter, "GroupHeader:FieldCCGroup", ""), (std::vector<std::string>{"GroupBy - ", "Ann", "GroupBy - ", "Bob"}));
  for (int page = 1; page <= 2; ++page) {
    std::vector<std::string> groups;
    for (const TReportText& text : painter.PageTexts(page))
      if (text.band == "GroupHeader:FieldCCGroup") groups.push_back(text.text);
    // Two texts on each page means exactly one group header there; a second group starting on the
    // same page would make four.
    EXPECT_EQ(groups.size(), 2u) << page;
  }
  dmReports->rptCCTotals.SetLabelCaption("pplblCCTotalsGroupBy", "CC Entry  - ");
  EXPECT_EQ(Texts(Print("rptCCTotals", file), "GroupHeader:FieldCCGroup", "").front(), "CC Entry  - ");
  // An empty caption is a value of its own: the label is drawn empty and does not fall back to
  // "GroupBy - ".
  dmReports->rptCCTotals.SetLabelCaption("pplblCCTotalsGroupBy", "");
  EXPECT_EQ(Texts(Print("rptCCTotals", file), "GroupHeader:FieldCCGroup", "").front(), "");
}

TEST_F(DmReportsLayoutsTest, AGroupThatFitsAPageIsKeptTogether) {
  // Each row has a count of 1 and an amount of 100 cents, so a group's total in dollars equals its
  // number of rows.
  const auto rows = [](const char* card, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string("Sale,") + card + ",100,1,100,Ann,Range\r\n";
    return text;
  };
  // Finds the page of the first header drawn for a card. Zero means there was none, and it can't
  // match an expected page because pages count from 1.
  const auto pageOf = [](const TRecordingPainter& painter, const std::string& card) {
    for (const TReportText& text : painter.texts)
      if (text.band == "GroupHeader:FieldCCCardType" && text.text == card) return text.page;
    return 0;
  };
  // Ten rows that would start at the foot of page 1 move to page 2 whole.
  TRecordingPainter painter = PrintText("rptCCTotals", rows("VISA", 50) + rows("MasterCard", 10));
  EXPECT_EQ(painter.Pages(), 2);
  EXPECT_EQ(pageOf(painter, "VISA"), 1);
  EXPECT_EQ(pageOf(painter, "MasterCard"), 2);
  // All 50 + 10 rows are still there, so moving the group neither dropped nor repeated a row.
  EXPECT_EQ(Texts(painter, "Detail", "Transaction Type").size(), 60u);
  // A group longer than a page starts where it is and runs on.
  painter = PrintText("rptCCTotals", rows("VISA", 20) + rows("MasterCard", 80));
  EXPECT_EQ(pageOf(painter, "MasterCard"), 1);
  EXPECT_EQ(painter.Pages(), 2);
  int footers = 0;
  for (const TReportText& text : painter.PageTexts(2))
    if (text.band == "GroupFooter:FieldCCCardType" && text.caption == "Total $") {
      // The total covers all 80 rows at $1.00, including those printed on page 1, so a page break
      // inside a group must not restart the sum.
      EXPECT_EQ(text.text, "$80.00");
      ++footers;
    }
  // Without this count the check inside the loop would also pass if no footer had been drawn at
  // all.
  EXPECT_EQ(footers, 1);
}

TEST_F(DmReportsLayoutsTest, ALongReportCountsItsPagesAndRepeatsTheCaptions) {
  std::string text;
  // Items run from 1001 to 1120, so a row lost, repeated or moved at a page break can be told by
  // its number.
  for (int i = 1; i <= 120; ++i) {
    const std::string item = std::to_string(1000 + i);
    text += "CC Sale,APPROVED," + item + ",012,100,03/14/26,10:15:00,000,A" + item +
            ",100,R1,S,,,411111XXXXXX1111,V,1228,,,,Ann,03/14/2026 to 03/14/2026\r\n";
  }
  const TRecordingPainter painter = PrintText("rptDetail", text);
  ASSERT_GE(painter.Pages(), 2);
  std::vector<std::string> items;
  for (int page = 1; page <= painter.Pages(); ++page) {
    SCOPED_TRACE(page);
    std::vector<std::string> footer;
    int captions = 0;
    for (const TReportText& drawn : painter.PageTexts(page)) {
      if (drawn.band == "Footer") footer.push_back(drawn.text);
      if (drawn.band == "GroupHeader:FieldDescription" && drawn.text == "Credit Card #") ++captions;
      if (drawn.band == "Detail" && drawn.caption == "Item") items.push_back(drawn.text);
      // The footer stands below the area for rows, so only the other bands have to stay above this
      // limit.
      if (drawn.band != "Footer") {
        EXPECT_LE(drawn.y + 3.3, kLetterWidth - kPageMargin - 5);
      }
    }
    // Page 1 must already name the final number of pages, so the count has to be known before the
    // first footer is drawn.
    EXPECT_EQ(footer, (std::vector<std::string>{"Page " + std::to_string(page) + " of " +
                                                std::to_string(painter.Pages())}));
    EXPECT_EQ(captions, 1);
  }
  // Stops the test on a wrong count, since the loop below reads 120 entries without checking the
  // size.
  ASSERT_EQ(items.size(), 120u);
  for (int i = 0; i < 120; ++i) EXPECT_EQ(items[i], std::to_string(1001 + i));
}

TEST_F(DmReportsLayoutsTest, ColumnsStandSideBySideWithinThePage) {
  for (const auto& report : dmReports->Reports()) {
    SCOPED_TRACE(report->Name());
    TRecordingPainter painter = Print(report->Name(), ReportTestFile("fixtures/" + report->Name() + ".csv"));
    // The right limit comes from each report's own paper width, as the layouts are not all equally
    // wide. The 0.01 in the checks allows for rounding in the sums of column widths.
    const double right = report->PaperWidth() - kPageMargin;
    for (const TReportText& text : painter.texts) {
      EXPECT_GE(text.x, kPageMargin - 0.01) << text.text;
      EXPECT_LE(text.x + text.width, right + 0.01) << text.text;
      // Titles, group captions and page numbers have no column caption and are checked only
      // against the margins.
      if (text.caption.empty()) continue;
      // A value fits its column as measured in the first pass.
      EXPECT_LE(painter.TextWidth(text.font, text.text), text.width + 0.01) << text.text;
    }
  }
}

// A file without a single row is no error: the frame is still drawn, the page count is 1 and not
// 0, and no detail line appears.
TEST_F(DmReportsLayoutsTest, AnEmptyFilePrintsOnePageWithItsFrame) {
  const TRecordingPainter painter = PrintText("rptTranTotals", "");
  EXPECT_EQ(painter.Pages(), 1);
  EXPECT_EQ(Texts(painter, "Footer", ""), (std::vector<std::string>{"Page 1 of 1"}));
  EXPECT_TRUE(Texts(painter, "Detail", "Card Type").empty());
}

}  // namespace
}  // namespace quorlen
