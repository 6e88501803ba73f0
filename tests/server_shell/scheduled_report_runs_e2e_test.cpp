// The server's scheduled reports starting the real terminal program: each
// merchant's card totals printed on the scheduled printer, and, on a machine
// without printers, every run ending with a status that the server's trace
// tells from a printed report, its reason in the event log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/sys_event_log.h"
#include "common/system/system_helpers.h"
#include "common/users/security.h"
#include "platform/event_log.h"
#include "platform/printer.h"
#include "platform/process.h"
#include "platform/program_trust.h"
#include "platform/system_root.h"
#include "server/shell/scheduled_reports.h"
#include "tests/common/reports/report_fixture.h"
#include "tests/support/build_dir.h"
#include "tests/support/program_clock.h"
#include "tests/support/trace_capture.h"

namespace quorlen::testing {
namespace {

class ScheduledReportRunsTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    ASSERT_TRUE(clock_.Set(LocalTime(2026, 3, 2, 13)));
    TVSKKDRini merchants;
    TSecurity first;  // the user a scheduled run prints as: every merchant
    first.EnableUser = true;
    first.AllMIDs = true;
    merchants.Users[0] = first.SecurityString();
    merchants.Save();
    for (const char* item : {"1", "2"}) Store(Row("10:00:00", "1", item, "1250"));
    TQVTransactionValues second = Row("11:00:00", "1", "3", "700");
    second.MERCHANTID = "MID-2";
    second.BANKID = "BANK-2";
    Store(second);

    TMonitorSetup setup;
    setup.ScheduledReportingEnabled = true;
    setup.CCTotals = 1;
    setup.Printer = "Laser";
    setup.ReportDays = {true, true, true, true, true, true, true};
    setup.Save();
    // The terminal program where the server starts it from: the system's
    // program folder.
    SetProgramFolderForTesting(BuildDir() + "/terminal");

    ForceDirectories(root_.File("tmp"));
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {kPrinterFolderVariable, root_.File("printers")},
             {kEventLogFileVariable, root_.File("events.log")},
             {"TMPDIR", root_.File("tmp")},
             {"QT_QPA_PLATFORM", "offscreen"}})
      ::setenv(name.c_str(), value.c_str(), 1);
  }
  void TearDown() override {
    SetProgramFolderForTesting("");
    for (const char* name : {kPrinterFolderVariable, kEventLogFileVariable, "TMPDIR", "QT_QPA_PLATFORM"})
      ::unsetenv(name);
    ReportTest::TearDown();
  }
  std::vector<std::string> Jobs() const {
    std::vector<std::string> jobs;
    for (const auto& printer : std::filesystem::directory_iterator(root_.File("printers")))
      for (const auto& job : std::filesystem::directory_iterator(printer.path()))
        jobs.push_back(printer.path().filename().string() + "/" + job.path().filename().string());
    std::sort(jobs.begin(), jobs.end());
    return jobs;
  }
  // The texts of the report-view entries (event 10), "W " for a warning.
  std::vector<std::string> ReportViews() const {
    std::vector<std::string> views;
    for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log")))
      if (entry.eventId == 10 && entry.strings.size() == 3)
        views.push_back(std::string(entry.type == TEventType::Warning ? "W " : "I ") + entry.strings[2]);
    return views;
  }

  ProgramClock clock_{root_};
  TraceCapture trace_;
};

TEST_F(ScheduledReportRunsTest, EachMerchantsTotalsPrintAndAFailedRunIsTracedWithItsStatus) {
  ASSERT_TRUE(ForceDirectories(root_.File("printers/Laser")));
  ASSERT_TRUE(ForceDirectories(root_.File("printers/Receipt")));
  TScheduledReports().Execute();
  EXPECT_EQ(Jobs(), (std::vector<std::string>{"Laser/0001.pdf", "Laser/0002.pdf"}));
  EXPECT_FALSE(trace_.Contains("Scheduled report")) << trace_.Lines().back();
  EXPECT_EQ(ReportViews(), (std::vector<std::string>{
                               "I Unattended report CCTOTALS 03/02/2026 to 03/02/2026, merchant MID-1",
                               "I Unattended report CCTOTALS 03/02/2026 to 03/02/2026, merchant MID-2"}));

  // No printer at all: nothing printed, and the server knows.
  std::filesystem::remove_all(root_.File("printers"));
  ASSERT_TRUE(ForceDirectories(root_.File("printers")));
  ::unlink(root_.File("events.log").c_str());
  TScheduledReports().Execute();
  EXPECT_TRUE(Jobs().empty());
  int failed = 0;
  for (const std::string& line : trace_.Lines())
    failed += line.find("Scheduled report /REPORT:CCTOTALS ended with status 1") != std::string::npos;
  EXPECT_EQ(failed, 2);
  const std::vector<std::string> views = ReportViews();
  ASSERT_EQ(views.size(), 4u);
  EXPECT_EQ(views[1], "W A default printer must be defined before a report can be previewed.");
  EXPECT_EQ(views[3], "W A default printer must be defined before a report can be previewed.");
}

}  // namespace
}  // namespace quorlen::testing
