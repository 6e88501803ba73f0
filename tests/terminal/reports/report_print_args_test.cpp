// The report switches of the command line, the checks of an unattended run
// before anything is created, and the subtitles of the printed reports.
#include "terminal/reports/report_print_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/reports/report_subtitles.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::LocalTime;

// Fixed so that the expected dates do not depend on the day of the run. Date parts absent from a
// switch are taken from it.
const LocalDateTime kToday = LocalTime(2026, 3, 14);
const std::string kProgram = "/opt/quorlen/bin/Quorlen";

std::string Day(const LocalDateTime& date) { return FormatDateTime("yyyy-mm-dd", date); }

TEST(ReportPrintArgsTest, ReadsTheSwitchesAsTheScheduledRunsWriteThem) {
  // A switch is found anywhere in an argument, and its value runs from the first colon to the end.
  // So "/PRINTER:Lab /REPORT:X" sets the printer to "Lab /REPORT:X" and, being a later argument,
  // also replaces CCTOTALS with "LAB /REPORT:X". For dates, "2007xx01" gives year 2007, month 3
  // from today because "xx" is no number, and day 1.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    // Filled by position: report name, start date text, end date text, printer name, merchant id,
    // preview.
    TReportPrintArgs expected;
    const char* start;  // the start date the plan gives, "" when refused
  } cases[] = {
      {"lower case", {kProgram, "/report:ccdetail"}, {"CCDETAIL", "", "", "", "", false}, "2026-03-14"},
      {"the printer keeps its case",
       {kProgram, "/REPORT:CCTOTALS", "/PRINTER:Capture Printer", "/merchantid:ab12"},
       {"CCTOTALS", "", "", "Capture Printer", "AB12", false},
       "2026-03-14"},
      {"two switches in one argument", {kProgram, "/REPORT:CCDETAIL/PREVIEW"},
       {"CCDETAIL/PREVIEW", "", "", "", "", true}, ""},
      {"a year alone keeps today's month and day", {kProgram, "/REPORT:CCDETAIL", "/STARTDATE:2007"},
       {"CCDETAIL", "2007", "", "", "", false}, "2007-03-14"},
      {"a part that is no number is today's", {kProgram, "/REPORT:CCDETAIL", "/STARTDATE:2007xx01"},
       {"CCDETAIL", "2007XX01", "", "", "", false}, "2007-03-01"},
      {"month 13 is no date", {kProgram, "/REPORT:CCDETAIL", "/STARTDATE:20071301"},
       {"CCDETAIL", "20071301", "", "", "", false}, ""},
      {"the 30th of February is no date", {kProgram, "/REPORT:CCDETAIL", "/STARTDATE:20070230"},
       {"CCDETAIL", "20070230", "", "", "", false}, ""},
      {"the last argument counts", {kProgram, "/MERCHANTID:111", "/REPORT:GIFTDETAIL", "/MERCHANTID:222"},
       {"GIFTDETAIL", "", "", "", "222", false}, "2026-03-14"},
      {"no colon: the whole argument", {kProgram, "/REPORT", "/PREVIEW"}, {"/REPORT", "", "", "", "", true}, ""},
      {"a switch inside a value", {kProgram, "/REPORT:CCTOTALS", "/PRINTER:Lab /REPORT:X"},
       {"LAB /REPORT:X", "", "", "Lab /REPORT:X", "", false}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsing rejects nothing. It keeps even "20071301" as text and leaves the refusal to
    // PlanCommandLineReport, so the fields are compared for refused runs too.
    const TReportPrintArgs args = ParseReportPrintArgs(c.arguments);
    EXPECT_EQ(args.reportName, c.expected.reportName);
    EXPECT_EQ(args.startDateText, c.expected.startDateText);
    EXPECT_EQ(args.endDateText, c.expected.endDateText);
    // The printer name is the one text kept as typed; the report name, dates and merchant id come
    // back in upper case.
    EXPECT_EQ(args.printerName, c.expected.printerName);
    EXPECT_EQ(args.merchantId, c.expected.merchantId);
    EXPECT_EQ(args.preview, c.expected.preview);
    TCommandLinePlan plan;
    std::string reason;
    const bool planned = PlanCommandLineReport(args, kToday, false, false, plan, reason);
    // The reason is printed if planning goes the wrong way, which tells a refused date from an
    // unknown report name.
    EXPECT_EQ(planned, std::string(c.start) != "") << reason;
    if (planned) {
      EXPECT_EQ(Day(plan.startDate), c.start);
      // No case passes an end date, so it falls back to today even when the start lies in 2007.
      EXPECT_EQ(Day(plan.endDate), "2026-03-14");
    }
  }
}

TEST(ReportPrintArgsTest, ChoosesThePageByTheProcessorsAndRefusesWhatItCannotOffer) {
  // The two flags act separately. With EFSNet for credit cards, the four CC reports move to their
  // Concord pages, while GIFTDETAIL stays on TabGFDetail. With EFSNet for gift cards, the gift
  // reports are refused and CCTOTALS is unaffected. GIFTLIABILITY is no command-line name,
  // although a page of that kind can be printed from the program.
  const struct {
    const char* report;
    bool creditEFSNet;
    bool giftEFSNet;
    const char* page;  // nullptr: refused
    const char* reason;
  } cases[] = {
      {"CCDETAIL", false, false, "TabDetail", ""},
      {"CCTOTALS", false, true, "TabCCTotals", ""},
      {"CCTRANTOTALS", false, false, "TabTranTotals", ""},
      {"CCTOTALSBYDAY", false, false, "TabCCTotalsByDay", ""},
      {"CCDETAIL", true, false, "TabConcordDetail", ""},
      {"CCTOTALS", true, false, "TabConcordCCTotals", ""},
      {"CCTRANTOTALS", true, false, "TabConcordTransTotals", ""},
      {"CCTOTALSBYDAY", true, false, "TabConcordCCTotalsByDay", ""},
      {"GIFTDETAIL", true, false, "TabGFDetail", ""},
      {"GIFTACTIVITY", false, false, "TabGFActivity", ""},
      {"GIFTDETAIL", false, true, nullptr,
       "Report not printed: the gift-card reports are not offered while EFSNet is the gift-card processor"},
      {"GIFTACTIVITY", true, true, nullptr,
       "Report not printed: the gift-card reports are not offered while EFSNet is the gift-card processor"},
      {"GIFTLIABILITY", false, false, nullptr, "Report not printed: \"GIFTLIABILITY\" is no report name"},
      {"", false, false, nullptr, "Report not printed: \"\" is no report name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.report) + (c.creditEFSNet ? " EFSNet cards" : "") + (c.giftEFSNet ? " EFSNet gift" : ""));
    TReportPrintArgs args;
    args.reportName = c.report;
    TCommandLinePlan plan;
    std::string reason;
    const bool planned = PlanCommandLineReport(args, kToday, c.creditEFSNet, c.giftEFSNet, plan, reason);
    // Has to stop the test on a mismatch, because plan.report is followed below only on the
    // strength of a successful plan.
    ASSERT_EQ(planned, c.page != nullptr);
    if (planned) {
      EXPECT_STREQ(plan.report->page, c.page);
    } else {
      EXPECT_EQ(reason, c.reason);
    }
  }
  TReportPrintArgs args;
  args.reportName = "CCDETAIL";
  // Month 13 again, now in the end date. The start is left empty and falls back to today, so the
  // refusal can come only from the end, and the message must name it.
  args.endDateText = "20261301";
  TCommandLinePlan plan;
  std::string reason;
  ASSERT_FALSE(PlanCommandLineReport(args, kToday, false, false, plan, reason));
  EXPECT_EQ(reason, "Report not printed: the end date \"20261301\" is no calendar date");
}

TEST(ReportPrintArgsTest, FindsAListedIdWithoutRegardToCaseAndNamesTheRunForTheRecord) {
  // The result is the position in the list, or -1. Case is ignored but the whole id has to match,
  // so "M10" does not find "M100"; an empty id in an empty list is not found either.
  EXPECT_EQ(FindListedId({"M100", "ab200"}, "AB200"), 1);
  EXPECT_EQ(FindListedId({"M100", "ab200"}, "m100"), 0);
  EXPECT_EQ(FindListedId({"M100"}, "M10"), -1);
  EXPECT_EQ(FindListedId({}, ""), -1);

  TReportPrintArgs args = ParseReportPrintArgs({kProgram, "/REPORT:CCTOTALS", "/STARTDATE:20070301",
                                                "/ENDDATE:20070331"});
  TCommandLinePlan plan;
  std::string reason;
  ASSERT_TRUE(PlanCommandLineReport(args, kToday, false, false, plan, reason));
  // The id is called a merchant while credit cards do not run over EFSNet, and a store when they
  // do.
  EXPECT_EQ(CommandLineReportEntry(plan, "M200"), "Unattended report CCTOTALS 03/01/2007 to 03/31/2007, merchant M200");
  ASSERT_TRUE(PlanCommandLineReport(args, kToday, true, false, plan, reason));
  EXPECT_EQ(CommandLineReportEntry(plan, "S1"), "Unattended report CCTOTALS 03/01/2007 to 03/31/2007, store S1");
  // Set directly, so it skips the upper-casing of the parser and must already be in capitals. The
  // dates parsed above stay in force.
  args.reportName = "GIFTACTIVITY";
  ASSERT_TRUE(PlanCommandLineReport(args, kToday, true, false, plan, reason));
  // With an empty id the entry ends after the dates, with no dangling label.
  EXPECT_EQ(CommandLineReportEntry(plan, ""), "Unattended report GIFTACTIVITY 03/01/2007 to 03/31/2007");
}

TEST(ReportSubtitlesTest, SaysWhatTheReportCovers) {
  const LocalDateTime start = LocalTime(2007, 3, 1);
  const LocalDateTime end = LocalTime(2007, 3, 31);
  // A true first value selects the batch list, whose commas become blanks: "12,14-16" gives "12
  // 14-16". The merchant is added when the number before the id is above 1, but not on the
  // analysis or gift pages. The Concord pages write two-digit years and keep the dates even when
  // batches are selected, as the case with batch "12" shows. A page without a report gets an empty
  // subtitle.
  const struct {
    const char* page;
    // Filled by position, so a member added in the middle of TSubtitleFilter would shift the
    // values in these rows.
    TSubtitleFilter filter;
    const char* expected;
  } cases[] = {
      {"TabDetail", {false, start, end, "", 2, "M200"}, "03/01/2007 to 03/31/2007 (Merch# M200)"},
      {"TabDetail", {false, start, end, "", 1, "M100"}, "03/01/2007 to 03/31/2007"},
      {"TabCCTotals", {true, start, end, "12,14-16", 1, "M100"}, "Batch Numbers:  12 14-16"},
      {"TabTranTotals", {true, start, end, "12,14", 3, "M300"}, "Batch Numbers:  12 14 (Merch# M300)"},
      {"TabCCTotalsByDay", {false, start, end, "", 2, "M100"}, "03/01/2007 to 03/31/2007 (Merch# M100)"},
      {"TabTWLChecks", {false, start, end, "", 2, "M100"}, "03/01/2007 to 03/31/2007 (Merch# M100)"},
      {"tabAnalyze", {false, start, end, "", 2, "M100"}, "03/01/2007 to 03/31/2007"},
      {"TabGFDetail", {true, start, end, "7,8", 2, "M100"}, "Batch Numbers:  7 8"},
      {"TabGFActivity", {false, start, end, "", 2, "M100"}, "03/01/2007 to 03/31/2007"},
      {"TabGFLiability", {false, start, end, "", 2, "M100"}, "03/01/2007 to 03/31/2007"},
      {"TabConcordDetail", {false, start, end, "", 1, "S1"}, "03/01/07 to 03/31/07"},
      {"TabConcordCCTotals", {true, start, end, "12", 2, "S2"}, "03/01/07 to 03/31/07 (Merch# S2)"},
      {"TabConcordTransTotals", {false, start, end, "", 2, "S2"}, "03/01/07 to 03/31/07 (Merch# S2)"},
      {"TabConcordCCTotalsByDay", {false, start, end, "", 0, ""}, "03/01/07 to 03/31/07"},
      {"TabReqFileLog", {false, start, end, "", 2, "M100"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    // Two steps are covered at once: the page name is turned into a kind of subtitle, and the kind
    // decides which parts of the filter are used.
    EXPECT_EQ(ReportSubtitle(PageSubtitleKind(c.page), c.filter), c.expected);
  }
}

}  // namespace
}  // namespace quorlen
