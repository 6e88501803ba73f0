// The loaders of the first processor's six pages, the steps every loader
// shares, and the detail page's sort choices.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableView>
#include <cstdint>
#include <exception>

#include "common/forms/qt_text.h"
#include "common/forms/wait_cursor.h"
#include "common/reports/report_cc_totals.h"
#include "common/reports/report_detail_items.h"
#include "common/reports/report_totals.h"
#include "common/reports/report_tran_totals.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/sys_event_log.h"
#include "terminal/reports/forms/Freports.h"
#include "terminal/reports/forms/report_grid_model.h"
#include "terminal/reports/forms/report_sort_lists.h"
#include "terminal/reports/report_analysis.h"
#include "terminal/reports/report_cc_totals_by_day.h"
#include "terminal/reports/report_checks.h"
#include "terminal/reports/reports_credit_cells.h"
#include "terminal/reports/reports_load_dispatch.h"
#include "terminal/shell/current_user.h"
#include "terminal/shell/terminal_utility.h"

namespace quorlen {

namespace {

int GroupingOf(const QComboBox* list) { return GroupByColumn(list->currentIndex(), FromQString(list->currentText())); }

// The load and, when it came back without its rows, why.
template <class Report>
std::string LoadReport(Report& report, const TPageFilterArgs& filter) {
  report.Load(filter.mode, filter.batches, filter.start, filter.end);
  return report.ErrorText();
}

// The page's status text, with the rows of unknown outcome its totals left out.
QString TotalsStatus(TReportPage page, int64_t unknownLeftOut) {
  const char* status = ReportPageInfo(page).statusText;
  const std::string note = UnknownOutcomeNote(unknownLeftOut);
  std::string text = status != nullptr ? status : "";
  if (!note.empty()) text += (text.empty() ? "" : " - ") + note;
  return ToQString(text);
}

}  // namespace

bool TfrmReports::RunPageLoader(TReportPage page, bool reload, const TPageLoaderSteps& steps) {
  const TWaitCursor wait;
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  const TReportPageControls& controls = Page(page);
  const std::string mode = FilterMode(page);
  if (mode == kBatchNumbersMode && controls.batch != nullptr) {
    if (!ParseBatchNumberList(FromQString(controls.batch->text()), ReportPageInfo(page).batchAlsoPlain, BatchList)) {
      ReportMessage(TPromptIcon::Information, kInvalidBatchNumbers);
      controls.batch->setFocus();
    }
  }
  if (reload && steps.load) {
    std::string failure;
    try {
      failure = steps.load(TPageFilterArgs{mode, BatchList, StartDate(page), EndDate(page)});
    } catch (const std::exception& error) {
      failure = error.what();
      if (failure.empty()) failure = "The report could not be loaded";
    }
    if (!failure.empty()) {
      // No rows that could be read as a period without transactions.
      ResetPage(page);
      ReportMessage(TPromptIcon::Warning, failure);
      return false;
    }
  }
  if (steps.beforeFill) steps.beforeFill();
  FillPageGrid(page);
  return true;
}

void TfrmReports::FillPageGrid(TReportPage page) {
  const TReportPageControls& controls = Page(page);
  if (controls.model == nullptr) return;
  controls.model->Refill();
  SizeGridColumns(controls.grid);
}

void TfrmReports::SizeGridColumns(QTableView* grid) { SizeReportGridColumns(grid, true); }

void TfrmReports::LoadDetailPage(bool reload) {
  // Every look at the detail is audited, a re-sort included.
  showFullNumbers_ = MayShowFullCardNumbers(CurrentUserRights(*Settings));
  const TReportViewEntry entry =
      DetailReportViewEntry(showFullNumbers_, DetailFilterMode() == kBatchNumbersMode,
                            FromQString(txtDetailBatch->text()), StartDate(TReportPage::Detail),
                            EndDate(TReportPage::Detail));
  if (TSysEventLog* log = SysEventLog()) log->LogReportView("", entry.message, entry.fullNumbers);
  DetailItems->HidePartialReversals = chkDetailHidPartialReversal->isChecked();
  RunPageLoader(TReportPage::Detail, reload,
                {.load =
                     [this](const TPageFilterArgs& filter) {
                   DetailItems->MerchantID = MerchantText(TReportPage::Detail);
                   return LoadReport(*DetailItems, filter);
                 },
                 .beforeFill =
                     [this] {
                   if (cmbSort1->currentIndex() > 0) SortDetailItems();
                 }});
}

void TfrmReports::LoadTranTotalsPage(bool reload) {
  RunPageLoader(TReportPage::TranTotals, reload, {.load = [this](const TPageFilterArgs& filter) {
                  TranTotalsReport->GroupingColumn = GroupingOf(cmbTranTotalsGroupBy);
                  TranTotalsReport->MerchantID = MerchantText(TReportPage::TranTotals);
                  return LoadReport(*TranTotalsReport, filter);
                },
                .beforeFill = [this] {
                  StatusBar1->showMessage(TotalsStatus(TReportPage::TranTotals, TranTotalsReport->UnknownLeftOut()));
                }});
}

void TfrmReports::LoadCCTotalsPage(bool reload) {
  RunPageLoader(TReportPage::CCTotals, reload, {.load = [this](const TPageFilterArgs& filter) {
                  CCTotalsReport->GroupingColumn = GroupingOf(cmbCCTotalsGroupBy);
                  CCTotalsReport->MerchantID = MerchantText(TReportPage::CCTotals);
                  return LoadReport(*CCTotalsReport, filter);
                },
                .beforeFill = [this] {
                  StatusBar1->showMessage(TotalsStatus(TReportPage::CCTotals, CCTotalsReport->UnknownLeftOut()));
                }});
}

void TfrmReports::LoadCCTotalsByDayPage(bool reload) {
  RunPageLoader(TReportPage::CCTotalsByDay, reload, {.load = [this](const TPageFilterArgs& filter) {
                  CCTotalsByDayReport->MerchantID = MerchantText(TReportPage::CCTotalsByDay);
                  return LoadReport(*CCTotalsByDayReport, filter);
                }});
}

void TfrmReports::LoadChecksPage(bool reload) {
  RunPageLoader(TReportPage::TWLChecks, reload, {.load = [this](const TPageFilterArgs& filter) {
                  ChecksReport->MerchantID = MerchantText(TReportPage::TWLChecks);
                  return LoadReport(*ChecksReport, filter);
                }});
}

void TfrmReports::LoadAnalysisPage(bool reload) {
  RunPageLoader(TReportPage::Analyze, reload,
                {.load = [this](const TPageFilterArgs& filter) { return LoadReport(*AnalysisReport, filter); }});
}

void TfrmReports::LoadPage(TReportPage page, bool reload) { DispatchPageLoader(*this, page, reload); }

void TfrmReports::cmbSort1Change() {
  ApplySortListRule({{cmbSort1, cmbSort2, cmbSort3}, {lblSort1, lblSort2, lblSort3}}, 0);
  LoadDetailPage(false);
}

void TfrmReports::cmbSort2Change() {
  ApplySortListRule({{cmbSort1, cmbSort2, cmbSort3}, {lblSort1, lblSort2, lblSort3}}, 1);
  LoadDetailPage(false);
}

void TfrmReports::cmbSort3Change() { LoadDetailPage(false); }

void TfrmReports::SortDetailItems() {
  DetailItems->Sort(SortChoice(cmbSort1->currentIndex()), SortChoice(cmbSort2->currentIndex()),
                    SortChoice(cmbSort3->currentIndex()));
}

}  // namespace quorlen
