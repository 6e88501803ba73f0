// The load dispatch, the heading clicks, the hidden "Analyze" command and the
// column sizing on resize.
#include <QComboBox>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>

#include "common/settings/vskkdr_ini.h"
#include "terminal/reports/forms/Freports.h"
#include "terminal/reports/forms/report_grid_model.h"
#include "terminal/reports/reports_load_dispatch.h"

namespace quorlen {

namespace {

// The kind SortRowsByColumn compares by: text without regard to case.
constexpr char kTextSort = 'D';

// A heading click on a detail-type grid: the first sort list names the
// column, and its handler sorts the report and refills the grid.
void ChooseFirstSortKey(TfrmReports& form, QComboBox* sort1, void (TfrmReports::*changed)(), int column) {
  if (column < 0 || column + 1 >= sort1->count()) return;
  {
    const QSignalBlocker quiet(sort1);
    sort1->setCurrentIndex(column + 1);
  }
  (form.*changed)();
}

// A heading click on any other grid orders the rows shown, not the report.
void SortShownRows(TfrmReports& form, TReportPage page, int column) {
  if (TReportGridModel* model = form.GridModel(page); model != nullptr && !model->NotLoaded())
    model->SortRowsByColumn(column, kTextSort);
}

}  // namespace

void TfrmReports::btnLoadClick() { DispatchPageLoader(*this, ActivePage(), true); }

void TfrmReports::Analyze1Click() {
  if (EFSNetCredit(*Settings)) return;
  if (!PageTabVisible(TReportPage::Analyze)) {
    SetActivePage(TReportPage::Analyze);
    return;
  }
  SetPageTabVisible(TReportPage::Analyze, false);
  SetActivePage(TReportPage::Detail);
}

void TfrmReports::FormResize() {
  for (QTableView* grid : {gridDetail, gridTranTotals, gridCCTotals, gridCCTotalsByDay, gridTWLChecks, gridGFDetail,
                           gridGFActivity, gridConcordDetail, gridConcordTranTotals, gridConcordCCTotals,
                           gridConcordCCTotalsByDay}) {
    if (grid != nullptr) SizeGridColumns(grid);
  }
}

void TfrmReports::gridDetailMouseUp(int column) {
  ChooseFirstSortKey(*this, cmbSort1, &TfrmReports::cmbSort1Change, column);
}
void TfrmReports::gridGFDetailMouseUp(int column) {
  ChooseFirstSortKey(*this, cmbGFSort1, &TfrmReports::cmbGFSort1Change, column);
}
void TfrmReports::gridConcordDetailMouseUp(int column) {
  ChooseFirstSortKey(*this, cmbConcordDetailSort1, &TfrmReports::cmbConcordDetailSort1Change, column);
}

void TfrmReports::gridTranTotalsMouseUp(int column) { SortShownRows(*this, TReportPage::TranTotals, column); }
void TfrmReports::gridCCTotalsMouseUp(int column) { SortShownRows(*this, TReportPage::CCTotals, column); }
void TfrmReports::gridCCTotalsByDayMouseUp(int column) { SortShownRows(*this, TReportPage::CCTotalsByDay, column); }
void TfrmReports::gridTWLChecksMouseUp(int column) { SortShownRows(*this, TReportPage::TWLChecks, column); }
void TfrmReports::gridGFActivityMouseUp(int column) { SortShownRows(*this, TReportPage::GFActivity, column); }
void TfrmReports::gridConcordTranTotalsMouseUp(int column) {
  SortShownRows(*this, TReportPage::ConcordTranTotals, column);
}
void TfrmReports::gridConcordCCTotalsMouseUp(int column) { SortShownRows(*this, TReportPage::ConcordCCTotals, column); }
void TfrmReports::gridConcordCCTotalsByDayMouseUp(int column) {
  SortShownRows(*this, TReportPage::ConcordCCTotalsByDay, column);
}

}  // namespace quorlen
