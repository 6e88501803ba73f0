/*
 * Picks one of two ways to print a page's report and runs it. PrintPageReport sends the job either
 * to PrintText, which collects lines from the report object and hands them to a receipt printer or
 * a text window, or to PrintLayout, which has the data written to a temporary file and runs a
 * layout of the data module over it. Both read the page's row of kPrintPages, which the caller
 * looks up first with FindPrintPage and puts in the job.
 */
#include "terminal/reports/report_page_print.h"

#include <cstdio>

#include "common/base/qv_exception.h"
#include "common/system/receipt_printing.h"
#include "platform/printer.h"
#include "terminal/reports/detail_text.h"
#include "terminal/reports/dm_reports.h"

namespace quorlen {

namespace {

// The page names are compared exactly, so the small "t" of "tabAnalyze" matters. That page has no
// 40-column text and goes to its layout even when forty columns are asked for.
constexpr TPrintPage kPrintPages[] = {
    {"TabDetail", true, "rptDetail", "pipeDetail", nullptr, nullptr},
    {"TabCCTotals", true, "rptCCTotals", "pipeCCTotals", "pplblCCTotalsGroupBy", "cmbCCTotalsGroupBy"},
    {"TabCCTotalsByDay", true, "rptCCTotalsByDay", "pipeCCTotalsByDay", nullptr, nullptr},
    {"TabTranTotals", true, "rptTranTotals", "pipeTranTotals", "pplblTranTotalsGroupBy", "cmbTranTotalsGroupBy"},
    {"TabTWLChecks", true, "rptTWLChecks", "pipeTWLChecks", nullptr, nullptr},
    {"tabAnalyze", false, "rptAnalysis", "pipeAnalysis", nullptr, nullptr},
    {"TabGFDetail", true, "rptGFDetail", "pipeGFDetail", nullptr, nullptr},
    {"TabGFActivity", true, "rptGFActivity", "pipeGFActivity", nullptr, nullptr},
    {"TabGFLiability", true, "rptGFLiability", "pipeGFLiability", nullptr, nullptr},
    {"TabConcordDetail", true, "rptConcordDetail", "pipeConcordDetail", nullptr, nullptr},
    {"TabConcordTransTotals", true, "rptConcordTranTotals", "pipeConcordTranTotals", nullptr, nullptr},
    {"TabConcordCCTotals", true, "rptConcordCCTotals", "pipeConcordCCTotals", nullptr, nullptr},
    {"TabConcordCCTotalsByDay", true, "rptConcordCCTotalsByDay", "pipeConcordCCTotalsByDay", nullptr, nullptr},
};

void PrintText(const TPagePrintJob& job) {
  std::vector<std::string> lines;
  job.report.text(lines, job.subtitle);
  // Only the printer asks first, so a job for the printer in forty columns needs confirmPrint set:
  // calling an empty std::function throws.
  if (job.device == kDevicePrinter) {
    // An empty name: the printer the print dialog left selected.
    if (job.confirmPrint()) PrintStringListWithReceiptSettings(lines, "");
  } else {
    ShowDetailText(lines, kTextPreviewCaption, TWindowState::Normal);
  }
}

// Keeps the pipeline closed whatever the print does: the file goes with it.
class TOpenPipeline {
 public:
  explicit TOpenPipeline(TReportPipeline& pipeline) : pipeline_(pipeline) {
    pipeline_.Close();
    pipeline_.Open();
  }
  ~TOpenPipeline() { pipeline_.Close(); }
  TOpenPipeline(const TOpenPipeline&) = delete;
  TOpenPipeline& operator=(const TOpenPipeline&) = delete;

 private:
  TReportPipeline& pipeline_;
};

void PrintLayout(const TPagePrintJob& job, TdmReports& module) {
  TBandReport* report = module.Report(job.page->layout);
  TReportPipeline* pipeline = module.Pipeline(job.page->pipeline);
  // Checked before the report file is written, so a wrong name in the table costs nothing but the
  // exception.
  if (report == nullptr || pipeline == nullptr) throw EQuorlenError("No report layout for " + std::string(job.page->page));
  // Declared before the open pipeline and so destroyed after it: the pipeline lets go of the file
  // before the file is deleted.
  TTemporaryReportFile file;
  file.Keep(job.report.writeFile(job.subtitle));
  pipeline->SetFileName(file.Path());
  const TOpenPipeline open(*pipeline);
  report->SetDeviceType(job.device);
  // An empty caption is set too, replacing whatever the label held.
  if (job.page->groupLabel != nullptr) report->SetLabelCaption(job.page->groupLabel, job.groupCaption);
  if (job.unattended) report->SetShowPrintDialog(false);
  report->Print();
}

}  // namespace

const TPrintPage* FindPrintPage(const std::string& page) {
  for (const TPrintPage& row : kPrintPages) {
    if (page == row.page) return &row;
  }
  return nullptr;
}

bool PrinterAvailable() {
  try {
    return !CurrentPrinterName().empty();
  } catch (...) {
    return true;
  }
}

std::string GroupingCaption(int listIndex, const std::string& listText) {
  // An index of 0 or below gives no caption, and neither does the no-grouping text at a higher
  // index. Index 2 with "Clerk" gives "Clerk  - ".
  if (listIndex <= 0 || listText == kNoGrouping) return "";
  return listText + "  - ";
}

void PrintPageReport(const TPagePrintJob& job, TdmReports& module) {
  if (job.page == nullptr) return;
  if (job.fortyColumns && job.page->hasText) {
    PrintText(job);
  } else {
    PrintLayout(job, module);
  }
}

TTemporaryReportFile::~TTemporaryReportFile() {
  if (!path_.empty()) std::remove(path_.c_str());
}

}  // namespace quorlen
