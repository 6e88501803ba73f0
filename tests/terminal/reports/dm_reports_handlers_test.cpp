// The handlers of the layouts, each case printed from a small report file.
#include <gtest/gtest.h>

#include "common/base/qv_exception.h"
#include "tests/terminal/reports/report_test_support.h"

namespace quorlen {
namespace {

using Texts_ = std::vector<std::string>;

// Prints small report files, mostly built in the test, through the module's reports into a
// recording painter, and compares the texts drawn in one band and column with what is expected.
// Amounts go in as whole cents and come out as dollars, with negatives in parentheses. The cases
// cover the formats, the group totals and averages, values that cannot be read as numbers, totals
// across repeated prints, and the look-up of reports and pipelines by name.
class DmReportsHandlersTest : public testing::ReportsTest {};

// Builds one line with only the batch amount, approved amount and clerk open. The clerk goes in
// unquoted, so a name with a comma must bring its own quotes or it shifts the date range behind
// it.
std::string DetailRow(const std::string& batchAmount, const std::string& approved, const std::string& clerk) {
  return "CC Sale,APPROVED,0001,012," + batchAmount + ",03/14/26,10:15:00,000,123456," + approved +
         ",R1,S,,,411111XXXXXX1111,V,1228,,,," + clerk + ",03/14/2026 to 03/14/2026\r\n";
}

// Each pair is amount first, then count, while the line holds the count before the amount.
std::string TotalsRows(const std::vector<std::pair<const char*, const char*>>& amountsAndCounts,
                       const char* group = "VISA") {
  std::string rows;
  for (const auto& [amount, count] : amountsAndCounts)
    rows += std::string("Sale,") + group + ",0," + count + "," + amount + ",,Range\r\n";
  return rows;
}

TEST_F(DmReportsHandlersTest, FormatsAndTotalsAsTheLayoutsSay) {
  // The averages are cut, not rounded: 1000 + 2000 + 500 cents over 3 is 1166.67, shown as $11.66.
  // Two amounts of 2000000000 make 4000000000 cents, past the range of a signed 32-bit integer. In
  // the gift rows a trailing C or minus makes the amount negative, so 500C gives ($5.00) and 250+
  // with 250- gives $0.00; an empty amount counts as zero.
  const struct {
    const char* name;
    const char* report;
    std::string file;
    const char* band;
    const char* caption;
    Texts_ expected;
  } cases[] = {
      {"zero detail amount prints empty", "rptDetail", DetailRow("2500", "0", "Ann"), "Detail", "Amount$", {""}},
      {"negative detail amount", "rptDetail", DetailRow("2500", "-1250", "Ann"), "Detail", "Amount$", {"($12.50)"}},
      {"empty batch total stays empty", "rptDetail", DetailRow("", "100", "Ann"), "Detail", "Batch Tot$", {""}},
      {"batch total formatted", "rptDetail", DetailRow("0", "100", "Ann"), "Detail", "Batch Tot$", {"$0.00"}},
      {"quoted comma stays in its column", "rptDetail", DetailRow("100", "100", "\"Smith, J\""), "Detail", "Clerk",
       {"Smith, J"}},
      {"quoted comma moves nothing", "rptDetail", DetailRow("100", "100", "\"Smith, J\""), "Header", "",
       {"Quorlen Transaction Detail", "03/14/2026", "03/14/2026 to 03/14/2026"}},
      {"card totals of a group", "rptCCTotals", TotalsRows({{"1000", "1"}, {"2000", "1"}, {"500", "1"}}),
       "GroupFooter:FieldCCCardType", "Transaction Type", {"Total:"}},
      {"card totals count", "rptCCTotals", TotalsRows({{"1000", "1"}, {"2000", "1"}, {"500", "1"}}),
       "GroupFooter:FieldCCCardType", "Count", {"3"}},
      {"card totals amount", "rptCCTotals", TotalsRows({{"1000", "1"}, {"2000", "1"}, {"500", "1"}}),
       "GroupFooter:FieldCCCardType", "Total $", {"$35.00"}},
      {"card totals average truncated", "rptCCTotals", TotalsRows({{"1000", "1"}, {"2000", "1"}, {"500", "1"}}),
       "GroupFooter:FieldCCCardType", "Average $", {"$11.66"}},
      {"card totals count formatted", "rptCCTotals", TotalsRows({{"100", "-3"}}), "Detail", "Count", {"(3)"}},
      {"card totals count 0", "rptCCTotals", TotalsRows({{"0", "0"}}), "GroupFooter:FieldCCCardType", "Average $",
       {"0.00"}},
      {"transaction totals count 0", "rptTranTotals", TotalsRows({{"0", "0"}}), "GroupFooter:FieldCCTranType",
       "Average $", {"$0.00"}},
      {"transaction totals negative count", "rptTranTotals", TotalsRows({{"3000", "-2"}}),
       "GroupFooter:FieldCCTranType", "Average $", {"($15.00)"}},
      {"transaction totals negative count and amount", "rptTranTotals", TotalsRows({{"-3001", "-2"}}),
       "GroupFooter:FieldCCTranType", "Average $", {"($15.00)"}},
      {"transaction totals negative count shown", "rptTranTotals", TotalsRows({{"-3001", "-2"}}),
       "GroupFooter:FieldCCTranType", "Count", {"(2)"}},
      {"totals beyond 32 bits", "rptCCTotals", TotalsRows({{"2000000000", "1"}, {"2000000000", "1"}}),
       "GroupFooter:FieldCCCardType", "Total $", {"$40000000.00"}},
      {"gift activity summaries", "rptGFActivity",
       "6001,20260314,101500,Ann,Issue,1000,R\r\n6001,20260314,101600,Ann,Issue,1000,R\r\n"
       "6001,20260314,102000,Ann,Redeem,500C,R\r\n6002,20260314,110000,Ann,Issue,,R\r\n"
       "6002,20260314,110500,Ann,Redeem,250+,R\r\n6002,20260314,110600,Ann,Redeem,250-,R\r\n",
       "GroupFooter:FieldGFActivity_ReqType", "Amount", {"$20.00", "($5.00)", "$0.00", "$0.00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The comparison takes every matching text in drawing order, so the gift case lists its four
    // group footers one after the other.
    EXPECT_EQ(Texts(PrintText(c.report, c.file), c.band, c.caption), c.expected);
  }
}

TEST_F(DmReportsHandlersTest, AValueThatIsNoNumberEndsThePrint) {
  // An amount must be whole cents, so the decimal point in "12.50" already makes it invalid. "10x"
  // shows that the gift amounts accept only certain trailing marks.
  for (const auto& [report, file] : std::vector<std::pair<const char*, std::string>>{
           {"rptCCTotals", TotalsRows({{"12.50", "1"}})},
           {"rptTranTotals", TotalsRows({{"100", "one"}})},
           {"rptGFActivity", "6001,20260314,101500,Ann,Issue,10x,R\r\n"}}) {
    SCOPED_TRACE(report);
    TRecordingPainter painter;
    TBandReport* found = dmReports->Report(report);
    found->Pipeline().SetFileName(ReportFile(file));
    EXPECT_THROW(found->PrintTo(painter), EQuorlenError);
    // The pipeline has to be closed even when the exception leaves PrintTo halfway through the
    // file.
    EXPECT_FALSE(found->Pipeline().Active());
  }
}

TEST_F(DmReportsHandlersTest, ByDayTotalsAreTheSameOnEveryPrint) {
  // In both lists the last total is the sum of those before the $100.00: 70 + 30 + 5 + 30 + 10 +
  // 10 + 10 = 165, and 70 + 30 + 5 + 30 + 10 + 20 = 165.
  const struct {
    const char* report;
    Texts_ totals;
  } cases[] = {
      {"rptCCTotalsByDay",
       {"Totals:", "$70.00", "$30.00", "$5.00", "$30.00", "$10.00", "$10.00", "$10.00", "$100.00", "$165.00"}},
      // The EFSNet layout has no JCB column and leaves that total alone.
      {"rptConcordCCTotalsByDay",
       {"Totals:", "$70.00", "$30.00", "$5.00", "$30.00", "$10.00", "$20.00", "$100.00", "$165.00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    const std::string file = testing::ReportTestFile(std::string("fixtures/") + c.report + ".csv");
    const TRecordingPainter first = Print(c.report, file);
    // The second print uses the same report object. If the running totals were not cleared in
    // between, it would show the amounts doubled.
    const TRecordingPainter second = Print(c.report, file);
    const std::string footer = "GroupFooter:fieldCCTranByDayDescription";
    Texts_ shown;
    for (const TReportText& text : first.texts)
      if (text.band == footer) shown.push_back(text.text);
    EXPECT_EQ(shown, c.totals);
    shown.clear();
    for (const TReportText& text : second.texts)
      if (text.band == footer) shown.push_back(text.text);
    EXPECT_EQ(shown, c.totals);
  }
  // The EFSNet layout printed last and does not touch this entry, so zero means that nothing from
  // the other layout's prints was left behind in it.
  EXPECT_EQ(dmReports->ByDayTotals()[5], 0);
}

TEST_F(DmReportsHandlersTest, TheModuleNamesItsReportsAndPipelines) {
  // The look-up by name must return the module's own member, not a copy, so the addresses are
  // compared. A name it does not know gives a null pointer.
  EXPECT_EQ(&dmReports->pipeDetail, dmReports->Pipeline("pipeDetail"));
  EXPECT_EQ(&dmReports->rptTWLChecks, dmReports->Report("rptTWLChecks"));
  EXPECT_EQ(dmReports->Report("rptAdmDetail"), nullptr);
  // This is the caption a label has before any caller sets one; SetLabelCaption replaces it.
  EXPECT_EQ(dmReports->rptCCTotals.LabelCaption("pplblCCTotalsGroupBy"), "GroupBy - ");
  EXPECT_EQ(dmReports->rptTranTotals.LabelCaption("pplblTranTotalsGroupBy"), "GroupBy - ");
  EXPECT_EQ(dmReports->pipeConcordCCTotalsByDay.FieldNames().at(10), "fieldCCTranByDayClerk");
  EXPECT_EQ(dmReports->pipeConcordDetail.FieldIndex("Expiration"), 13);
  EXPECT_EQ(dmReports->rptDetail.DeviceType(), "Screen");
  EXPECT_TRUE(dmReports->rptDetail.ShowPrintDialog());
  // Orientation and paper width have to agree in both directions: landscape exactly when the paper
  // is wider than letter width.
  for (const auto& report : dmReports->Reports())
    EXPECT_EQ(report->Layout().landscape, report->PaperWidth() > kLetterWidth) << report->Name();
}

}  // namespace
}  // namespace quorlen
