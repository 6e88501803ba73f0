// Printing and previewing the active page, and the window's messages.
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

#include "common/forms/qt_text.h"
#include "common/reports/concord_cc_totals_by_day_report.h"
#include "common/reports/concord_cc_totals_report.h"
#include "common/reports/concord_report.h"
#include "common/reports/report_cc_totals.h"
#include "common/reports/report_detail_items.h"
#include "common/reports/report_tran_totals.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/gift_detail_items.h"
#include "platform/printer.h"
#include "terminal/reports/dm_reports.h"
#include "terminal/reports/forms/Fdisplay_detail.h"
#include "terminal/reports/forms/Freports.h"
#include "terminal/reports/gift_activity.h"
#include "terminal/reports/gift_liability.h"
#include "terminal/reports/report_analysis.h"
#include "terminal/reports/report_cc_totals_by_day.h"
#include "terminal/reports/report_checks.h"
#include "terminal/reports/report_page_print.h"
#include "terminal/reports/report_subtitles.h"
#include "terminal/reports/reports_window_pages.h"

namespace quorlen {

namespace {

// The two print operations of a report object that has both.
template <class Report>
TPageReport Printed(Report& report) {
  return {[&report](std::vector<std::string>& lines, const std::string& subtitle) {
            report.BuildTextReport(lines, subtitle);
          },
          [&report](const std::string& subtitle) { return report.WriteCsvFile(subtitle); }};
}

// The report object of a page, by the page; an empty one for the log.
TPageReport PageReport(TfrmReports& form, TReportPage page) {
  switch (page) {
    case TReportPage::Detail:
      return {[&form](std::vector<std::string>& lines, const std::string& subtitle) {
                form.DetailItems->PrintToStrings(lines, subtitle);
              },
              [&form](const std::string& subtitle) { return form.DetailItems->WriteCsvFile(subtitle); }};
    case TReportPage::TranTotals:
      return Printed(*form.TranTotalsReport);
    case TReportPage::CCTotals:
      return Printed(*form.CCTotalsReport);
    case TReportPage::CCTotalsByDay:
      return Printed(*form.CCTotalsByDayReport);
    case TReportPage::TWLChecks:
      return Printed(*form.ChecksReport);
    case TReportPage::Analyze:
      return {nullptr, [&form](const std::string& subtitle) { return form.AnalysisReport->WriteCsvFile(subtitle); }};
    case TReportPage::GFDetail:
      return Printed(*form.GCDetailReport);
    case TReportPage::GFActivity:
      return Printed(*form.GCActivityReport);
    case TReportPage::GFLiability:
      return Printed(*form.GCLiabilityReport);
    case TReportPage::ConcordDetail:
      return Printed(*form.ConcordDetailReport);
    case TReportPage::ConcordTranTotals:
      return Printed(*form.ConcordTranTotalsReport);
    case TReportPage::ConcordCCTotals:
      return Printed(*form.ConcordCCTotalsReport);
    case TReportPage::ConcordCCTotalsByDay:
      return Printed(*form.ConcordCCTotalsByDayReport);
    case TReportPage::RequestFileLog:
      break;
  }
  return {};
}

}  // namespace

bool TfrmReports::Unattended = false;

void TfrmReports::btnPrintClick(QObject* sender) {
  if (isVisible()) PageControl->setFocus();
  if (!PrinterAvailable()) {
    ReportMessage(TPromptIcon::Information, kNoPrinterMessage);
    return;
  }
  const TReportPage page = ActivePage();
  const TReportPageInfo& info = ReportPageInfo(page);
  const TPrintPage* printed = FindPrintPage(info.tabName);
  if (printed == nullptr) return;

  const TReportPageControls& controls = Page(page);
  TSubtitleFilter filter;
  filter.batchMode = info.filter == TPageFilter::Button && FilterMode(page) == kBatchNumbersMode;
  filter.start = StartDate(page);
  filter.end = EndDate(page);
  if (controls.batch != nullptr) filter.batchText = FromQString(controls.batch->text());
  if (controls.merchant != nullptr) filter.selectorCount = controls.merchant->count();
  filter.selectorText = MerchantText(page);

  TPagePrintJob job;
  job.page = printed;
  job.report = PageReport(*this, page);
  job.device = sender == btnPreview ? kDeviceScreen : kDevicePrinter;
  job.subtitle = ReportSubtitle(PageSubtitleKind(info.tabName), filter);
  if (printed->groupList != nullptr) {
    if (const auto* list = findChild<QComboBox*>(printed->groupList)) {
      job.groupCaption = GroupingCaption(list->currentIndex(), FromQString(list->currentText()));
    }
  }
  job.fortyColumns = Settings->Report40ColumnFormat;
  job.unattended = Unattended;
  job.confirmPrint = [this] { return ConfirmPrint(); };
  PrintPageReport(job, *dmReports);
}

// No menu item is bound to it; it prints.
void TfrmReports::mnuPrintClick() { btnPrintClick(btnPrint); }

bool TfrmReports::ConfirmPrint() {
  if (Unattended) return true;
  std::string printer = CurrentPrinterName();
  if (!DetailDialogs()->ChoosePrinter(this, printer)) return false;
  SetPrinterIndex(PrinterIndexOf(printer));
  return true;
}

// An unattended run answers every box itself (see report_command_line.h).
void TfrmReports::ReportMessage(TPromptIcon icon, const std::string& text) {
  TPromptRequest request;
  request.icon = icon;
  request.caption = kReportsTitle;
  request.text = text;
  CurrentPrompt()->Ask(request);
}

}  // namespace quorlen
