/*
 * Runs one report from the command line by driving the reports window through its own controls.
 * PrintReportFromCommandLine turns the arguments into a plan, and Run creates the window, sets
 * page, dates, merchant and printer, then clicks the load button and the print or preview button.
 * The prompt scope made around Run counts boxes raised on the way, and a count above zero stops
 * the run and makes it fail. Refusals and exceptions end as a log entry and a false result.
 */
#include "terminal/reports/forms/print_report_command_line.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QToolButton>
#include <exception>

#include "common/forms/qt_text.h"
#include "common/settings/settings_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/printer.h"
#include "terminal/reports/dm_reports.h"
#include "terminal/reports/forms/Freports.h"
#include "terminal/reports/forms/lookup_form_parts.h"
#include "terminal/reports/report_command_line.h"
#include "terminal/reports/report_print_args.h"
#include "terminal/reports/reports_window_pages.h"
#include "terminal/shell/current_user.h"
#include "terminal/shell/settlement.h"

namespace quorlen {

namespace {

// Compares the tab name with that of each page in turn; a name that matches none gives the
// RequestFileLog page.
TReportPage PageNamed(const char* tabName) {
  for (int i = 0; i < kReportPageCount; ++i) {
    if (std::string(ReportPageInfo(PageAt(i)).tabName) == tabName) return PageAt(i);
  }
  return TReportPage::RequestFileLog;
}

// Keeps the list order, so an index found in the result is also the box's own index, as Run relies
// on when it selects the merchant.
std::vector<std::string> Entries(const QComboBox* box) {
  std::vector<std::string> entries;
  for (int i = 0; i < box->count(); ++i) entries.push_back(FromQString(box->itemText(i)));
  return entries;
}

// The data module and the hidden window of one run, freed in reverse order
// on every path; the unattended flag and the current printer as before.
class TRunWindow {
 public:
  // The printer index is taken first, before UsePrinter can change it, so that the destructor can
  // put it back.
  explicit TRunWindow(bool unattended) : printerIndex_(PrinterIndex()) {
    CreateReportsModule();
    form_ = std::make_unique<TfrmReports>();
    frmReports = form_.get();
    // While this is set, the Qt report device logs where a report was written instead of showing a
    // box, which would count against the run.
    TfrmReports::Unattended = unattended;
  }
  ~TRunWindow() {
    TfrmReports::Unattended = false;
    // Reset by hand because members are destroyed only after the destructor's body, which would
    // free the form after the data module.
    form_.reset();
    frmReports = nullptr;
    FreeReportsModule();
    SetPrinterIndex(printerIndex_);
  }
  TRunWindow(const TRunWindow&) = delete;
  TRunWindow& operator=(const TRunWindow&) = delete;
  TfrmReports& Form() { return *form_; }

 private:
  int printerIndex_;
  std::unique_ptr<TfrmReports> form_;
};

// The named printer, when it is installed, for the page report and for the
// 40-column text alike (which prints on the current printer).
void UsePrinter(const TCommandLinePlan& plan) {
  // With no name, or one that is not installed, the current printer stays in use and the run goes
  // on.
  if (plan.printerName.empty()) return;
  const int index = PrinterIndexOf(plan.printerName);
  if (index < 0) return;
  const std::string name = PrinterBackend()->Printers()[static_cast<size_t>(index)];
  // The layout may have no page report; the current printer is still switched below for the text
  // output.
  if (TBandReport* report = dmReports->Report(plan.report->layout)) report->SetPrinterName(name);
  SetPrinterIndex(index);
}

bool Run(const TCommandLinePlan& plan, TCommandLinePromptScope& boxes) {
  TRunWindow window(!plan.preview);
  TfrmReports& form = window.Form();
  form.PrepareReportPages();
  const TReportPage page = PageNamed(plan.report->page);
  form.SetActivePage(page);
  TReportPageControls& controls = form.Page(page);
  controls.start->setDate(ToQDate(plan.startDate));
  controls.end->setDate(ToQDate(plan.endDate));
  // The merchant is looked up only when the plan names one and the page has a merchant box;
  // otherwise the box's selection is left alone.
  if (!plan.merchantId.empty() && controls.merchant != nullptr) {
    const int index = FindListedId(Entries(controls.merchant), plan.merchantId);
    if (index < 0) {
      const std::string kind = plan.report->efsnet ? "store" : "merchant";
      LogCommandLineReport("Report not printed: the " + kind + " id \"" + plan.merchantId +
                               "\" is not listed for report " + plan.report->name,
                           true);
      return false;
    }
    controls.merchant->setCurrentIndex(index);
  }
  UsePrinter(plan);
  // Logged before loading, so the entry exists even when the load or the print then fails.
  LogCommandLineReport(CommandLineReportEntry(plan, form.MerchantText(page)), false);
  // The count is tested before the load, after it and after the print, so a box raised while
  // loading keeps the report from being printed.
  if (boxes.Count() > 0) return false;
  form.btnLoad->click();
  if (boxes.Count() > 0) return false;
  (plan.preview ? form.btnPreview : form.btnPrint)->click();
  return boxes.Count() == 0;
}

}  // namespace

bool PrintReportFromCommandLine() {
  try {
    const TReportPrintArgs args = ParseReportPrintArgs(SwitchScanArguments());
    // No log-in in this mode: the first user's rights choose the merchants.
    if (CurrentUserKind() == TCurrentUserKind::None) SetCurrentUserListed(1);
    const TVSKKDRini settings(false);
    TCommandLinePlan plan;
    std::string reason;
    if (!PlanCommandLineReport(args, TodayDate(), EFSNetCredit(settings), EFSNetGift(settings), plan, reason)) {
      LogCommandLineReport(reason, true);
      return false;
    }
    // Declared outside Run, so the scope outlives the window and is still there while the form and
    // the data module are freed.
    TCommandLinePromptScope boxes(plan.preview);
    return Run(plan, boxes);
  } catch (const std::exception& error) {
    // Both handlers log and fall through to the final false, which keeps the header's promise that
    // nothing is raised.
    LogCommandLineReport(std::string("Report not printed: ") + error.what(), true);
  } catch (...) {
    LogCommandLineReport("Report not printed: unknown error", true);
  }
  return false;
}

void InstallReportPrintEntryPoints() {
  InstallOverCurrentEntryPoints<TReportPrintEntryPoints>();
}

}  // namespace quorlen
