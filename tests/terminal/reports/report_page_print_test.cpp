// Printing a page's report without the window: the 40-column text to the
// receipt printer or the text viewer, the page report over its temporary
// file to the report device, the grouping caption, and the file gone on
// every path.
#include "terminal/reports/report_page_print.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/base/qv_exception.h"
#include "platform/printer.h"
#include "platform/system_root.h"
#include "terminal/reports/detail_text.h"
#include "terminal/reports/report_file_reader.h"
#include "tests/terminal/reports/report_test_support.h"

namespace quorlen {
namespace {

// What the report device was asked to do, and the first row it read.
class RecordingDevice : public TReportDevice {
 public:
  void Print(TBandReport& report) override { Record(report, "print"); }
  void Preview(TBandReport& report) override { Record(report, "preview"); }
  // Holds copies, not references to the report: by the time a test looks at a call, the pipeline
  // is closed and the file is deleted.
  struct TCall {
    std::string how, report, device, groupCaption, firstField, file;
    bool dialog = true;
  };
  std::vector<TCall> calls;
  bool fail = false;

 private:
  // Runs inside the print call, the one moment when the file is open, and reads a row through the
  // report's own pipeline to show that it was really connected.
  void Record(TBandReport& report, const std::string& how) {
    // The values are matched to the members by position, with the empty string holding the place
    // of firstField until the row is read. Reordering the members of TCall would mix them up
    // silently, since most are strings.
    TCall call{how, report.Name(), report.DeviceType(), report.LabelCaption("pplblCCTotalsGroupBy"), "",
               report.Pipeline().FileName(), report.ShowPrintDialog()};
    std::vector<std::string> row;
    // Active is tested first so that the reader is used only on an open pipeline, and row[0] is
    // reached only when the row has a field.
    if (report.Pipeline().Active() && report.Pipeline().Reader().Next(row) && !row.empty()) call.firstField = row[0];
    // The call is stored before the throw, so a failing print still leaves its record.
    calls.push_back(call);
    if (fail) throw EQuorlenError("The printer could not start the report");
  }
};

class RecordingViewer : public TDetailTextViewer {
 public:
  void Show(const std::vector<std::string>& lines, const std::string& caption, TWindowState) override {
    shown.push_back({caption, lines});
  }
  std::vector<std::pair<std::string, std::vector<std::string>>> shown;
};

// Swaps the printer backend, report device, text viewer and TMPDIR for ones the tests can inspect.
// These outlive a single test, so the former values are kept and put back in TearDown.
class ReportPagePrintTest : public testing::ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    // Jobs sent through the folder backend arrive here as files, and Jobs() reads them back.
    ASSERT_TRUE(ForceDirectories(root_.File("printers/Receipt")));
    ASSERT_TRUE(ForceDirectories(root_.File("tmp")));
    previousBackend_ = SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root_.File("printers")));
    SetPrinterIndex(-1);
    previousDevice_ = SetReportDevice(device_);
    previousViewer_ = SetDetailTextViewer(viewer_);
    // The optional tells an unset variable from an empty one; TearDown removes the variable in the
    // first case and restores it in the second.
    if (const char* tmp = std::getenv("TMPDIR")) previousTmp_ = tmp;
    ::setenv("TMPDIR", root_.File("tmp").c_str(), 1);
  }
  void TearDown() override {
    if (previousTmp_) ::setenv("TMPDIR", previousTmp_->c_str(), 1); else ::unsetenv("TMPDIR");
    SetDetailTextViewer(previousViewer_);
    SetReportDevice(previousDevice_);
    SetPrinterBackend(previousBackend_);
    SetPrinterIndex(-1);
    ReportsTest::TearDown();
  }
  // A job of the card totals page whose report object writes `rows` rows.
  TPagePrintJob Job(const std::string& page, const std::string& device, bool fortyColumns) {
    // The lambdas that capture this read confirm_ and failWrite_ when they run, so a test may
    // change the flags after building the job. The job must not outlive the fixture.
    TPagePrintJob job;
    // This is null for a page that does not print, and the job is then built all the same.
    job.page = FindPrintPage(page);
    job.device = device;
    job.subtitle = "03/01/2007 to 03/31/2007";
    job.fortyColumns = fortyColumns;
    job.confirmPrint = [this] {
      ++confirmations_;
      return confirm_;
    };
    job.report.text = [](std::vector<std::string>& lines, const std::string& subtitle) {
      lines.push_back("Quorlen Credit Card Totals");
      lines.push_back(subtitle);
    };
    job.report.writeFile = [this](const std::string& subtitle) {
      if (failWrite_) {
        // Writes a row before failing, so a temporary file already exists when the exception
        // passes. The writer is destroyed without Finish and has to remove it.
        TReportFileWriter file;
        file.WriteRow({"Sale", "VISA"});
        throw EQuorlenError("Cannot write the report file");
      }
      // Produces one row of three fields, whatever the page. Its first field, "Sale", is what the
      // device later reports as firstField.
      return WriteReportFile(1, [&](int) { return std::vector<std::string>{"Sale", "VISA", subtitle}; });
    };
    return job;
  }
  // Lists what remains in the temporary folder; an empty result shows that the report file was
  // deleted.
  std::vector<std::string> LeftFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_.File("tmp")))
      names.push_back(entry.path().filename().string());
    return names;
  }
  // The order of directory entries is unspecified, so an index into the result is meaningful only
  // after checking that there is one job.
  std::vector<std::string> Jobs() const {
    std::vector<std::string> jobs;
    for (const auto& entry : std::filesystem::directory_iterator(root_.File("printers/Receipt")))
      jobs.push_back(root_.Read("printers/Receipt/" + entry.path().filename().string()));
    return jobs;
  }

  std::shared_ptr<RecordingDevice> device_ = std::make_shared<RecordingDevice>();
  std::shared_ptr<RecordingViewer> viewer_ = std::make_shared<RecordingViewer>();
  std::shared_ptr<TPrinterBackend> previousBackend_;
  std::shared_ptr<TReportDevice> previousDevice_;
  std::shared_ptr<TDetailTextViewer> previousViewer_;
  std::optional<std::string> previousTmp_;
  int confirmations_ = 0;
  bool confirm_ = true;
  bool failWrite_ = false;
};

TEST_F(ReportPagePrintTest, FortyColumnTextGoesToTheViewerOrAfterTheDialogToThePrinter) {
  PrintPageReport(Job("TabCCTotals", kDeviceScreen, true), *dmReports);
  ASSERT_EQ(viewer_->shown.size(), 1u);
  EXPECT_EQ(viewer_->shown[0].first, "Print Preview");
  EXPECT_EQ(viewer_->shown[0].second,
            (std::vector<std::string>{"Quorlen Credit Card Totals", "03/01/2007 to 03/31/2007"}));
  // The preview on the screen asks for no confirmation.
  EXPECT_EQ(confirmations_, 0);

  // Refusing the dialog counts as one confirmation and leaves the printer's folder empty.
  confirm_ = false;
  PrintPageReport(Job("TabCCTotals", kDevicePrinter, true), *dmReports);
  EXPECT_EQ(confirmations_, 1);
  EXPECT_TRUE(Jobs().empty());

  confirm_ = true;
  PrintPageReport(Job("TabCCTotals", kDevicePrinter, true), *dmReports);
  ASSERT_EQ(Jobs().size(), 1u);
  // Searches for the lines instead of comparing the whole job, which leaves room for whatever the
  // printer code puts around them.
  EXPECT_NE(Jobs()[0].find("Quorlen Credit Card Totals\n"), std::string::npos);
  EXPECT_NE(Jobs()[0].find("03/01/2007 to 03/31/2007\n"), std::string::npos);
  EXPECT_TRUE(device_->calls.empty());
  EXPECT_TRUE(LeftFiles().empty());

  // The analysis has no text: always the page report.
  PrintPageReport(Job("tabAnalyze", kDevicePrinter, true), *dmReports);
  // The job asks for 40 columns and even has a text function, yet the page decides: the report
  // goes to the device, and the viewer's count stays at 1.
  ASSERT_EQ(device_->calls.size(), 1u);
  EXPECT_EQ(device_->calls[0].report, "rptAnalysis");
  EXPECT_EQ(viewer_->shown.size(), 1u);
}

TEST_F(ReportPagePrintTest, ThePageReportReadsItsFileOnTheDeviceAndTheFileIsGoneOnEveryPath) {
  struct {
    const char* name;
    const char* device;
    bool unattended;
    int groupIndex;
    const char* groupText;
    bool failWrite;
    bool failPrint;
    const char* how;  // "" nothing reached the device
    const char* caption;
  } cases[] = {
      {"print grouped", kDevicePrinter, false, 1, "CC Entry", false, false, "print", "CC Entry  - "},
      {"preview ungrouped", kDeviceScreen, false, 0, "<No Grouping>", false, false, "preview", ""},
      {"unattended print", kDevicePrinter, true, 2, "Clerk", false, false, "print", "Clerk  - "},
      {"the file cannot be written", kDevicePrinter, false, 0, "<No Grouping>", true, false, "", ""},
      {"the print fails", kDevicePrinter, false, 0, "<No Grouping>", false, true, "print", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The device is shared by the cases, so its calls are cleared and both failure flags are set
    // again before each one.
    device_->calls.clear();
    device_->fail = c.failPrint;
    failWrite_ = c.failWrite;
    TPagePrintJob job = Job("TabCCTotals", c.device, false);
    job.unattended = c.unattended;
    // Index 0 means no grouping and gives an empty caption. Otherwise the text gets a separator:
    // index 1 with "CC Entry" gives "CC Entry  - ".
    job.groupCaption = GroupingCaption(c.groupIndex, c.groupText);
    if (c.failWrite || c.failPrint) {
      EXPECT_THROW(PrintPageReport(job, *dmReports), EQuorlenError);
    } else {
      PrintPageReport(job, *dmReports);
    }
    // Checked before the branches below, so it holds for success, for a failed write and for a
    // failed print: no file is left and the pipeline is closed.
    EXPECT_TRUE(LeftFiles().empty());
    EXPECT_FALSE(dmReports->pipeCCTotals.Active());
    // When the write fails, the exception comes before the device is reached, so there is no call
    // to compare.
    if (std::string(c.how).empty()) {
      EXPECT_TRUE(device_->calls.empty());
      continue;
    }
    ASSERT_EQ(device_->calls.size(), 1u);
    const RecordingDevice::TCall& call = device_->calls[0];
    EXPECT_EQ(call.how, c.how);
    EXPECT_EQ(call.report, "rptCCTotals");
    EXPECT_EQ(call.device, c.device);
    EXPECT_EQ(call.groupCaption, c.caption);
    EXPECT_EQ(call.firstField, "Sale");
    EXPECT_EQ(std::filesystem::path(call.file).filename().string().substr(0, 3), "ORV");
    EXPECT_EQ(call.dialog, !c.unattended);
    // The report object lives in the module across the cases, so the flag is reset and the
    // unattended case does not pass its suppressed dialog on to the next.
    dmReports->rptCCTotals.SetShowPrintDialog(true);
  }
  EXPECT_TRUE(viewer_->shown.empty());
}

TEST_F(ReportPagePrintTest, NoPrinterAndPagesThatPrintNothing) {
  EXPECT_TRUE(PrinterAvailable());
  // A backend over a folder that was never created offers no printer. It needs no undoing here,
  // because TearDown restores the backend saved in SetUp.
  SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root_.File("no-printers")));
  EXPECT_FALSE(PrinterAvailable());

  EXPECT_EQ(FindPrintPage("TabReqFileLog"), nullptr);
  // The job carries a null page, and printing it must return quietly without calling the device.
  PrintPageReport(Job("TabReqFileLog", kDevicePrinter, false), *dmReports);
  EXPECT_TRUE(device_->calls.empty());
  for (const char* page : {"TabDetail", "TabCCTotals", "TabCCTotalsByDay", "TabTranTotals", "TabTWLChecks",
                           "tabAnalyze", "TabGFDetail", "TabGFActivity", "TabGFLiability", "TabConcordDetail",
                           "TabConcordTransTotals", "TabConcordCCTotals", "TabConcordCCTotalsByDay"}) {
    SCOPED_TRACE(page);
    const TPrintPage* found = FindPrintPage(page);
    ASSERT_NE(found, nullptr);
    // A page names its layout and pipeline by text, so a misspelt or unregistered name would
    // otherwise show up only when someone prints that page.
    EXPECT_NE(dmReports->Report(found->layout), nullptr);
    EXPECT_NE(dmReports->Pipeline(found->pipeline), nullptr);
  }
}

}  // namespace
}  // namespace quorlen
