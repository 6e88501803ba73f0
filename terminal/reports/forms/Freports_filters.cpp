// The filters of the report pages: date ranges and pickers, the two filter
// modes, the batch edits, and the rule that every change of a report's
// parameters throws its loaded report away.
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>

#include "common/forms/qt_text.h"
#include "terminal/reports/forms/Freports.h"
#include "terminal/reports/forms/lookup_form_parts.h"
#include "terminal/reports/forms/report_grid_model.h"
#include "terminal/shell/terminal_utility.h"

namespace quorlen {

void TfrmReports::ResetReportGrid(QTableView* grid) { ResetPage(PageOfGrid(grid)); }

void TfrmReports::ResetPage(TReportPage page) {
  const TReportPageControls& controls = Page(page);
  if (controls.model == nullptr) return;
  controls.model->ShowNotLoaded();
  SizeGridColumns(controls.grid);
  // The page's own report, whichever page is active: a printed report never
  // disagrees with what its grid says.
  ClearPageReport(page);
}

void TfrmReports::DateRangeChange(TReportPage page) {
  const TReportPageControls& controls = Page(page);
  bool known = false;
  {
    // Dates set by the range are no hand change of a picker.
    const QSignalBlocker quietStart(controls.start);
    const QSignalBlocker quietEnd(controls.end);
    known = ApplyDateRangeName(FromQString(controls.dateRange->currentText()), controls.start, controls.end);
  }
  if (known) ResetPage(page);
}

void TfrmReports::cmbDetailDateRangeChange() { DateRangeChange(TReportPage::Detail); }
void TfrmReports::cmbTranTotalsDateRangeChange() { DateRangeChange(TReportPage::TranTotals); }
void TfrmReports::cmbCCTotalsDateRangeChange() { DateRangeChange(TReportPage::CCTotals); }
void TfrmReports::cmbCCTotalsByDayDateRangeChange() { DateRangeChange(TReportPage::CCTotalsByDay); }
void TfrmReports::cmbAnalysisDateRangeChange() { DateRangeChange(TReportPage::Analyze); }
void TfrmReports::cmbTWLChecksDateRangeChange() { DateRangeChange(TReportPage::TWLChecks); }
void TfrmReports::cmbGFDetailDateRangeChange() { DateRangeChange(TReportPage::GFDetail); }
void TfrmReports::cmbGFActivityDateRangeChange() { DateRangeChange(TReportPage::GFActivity); }
void TfrmReports::cmbGFLiabilityDateRangeChange() { DateRangeChange(TReportPage::GFLiability); }
void TfrmReports::cmbConcordDetailDateRangeChange() { DateRangeChange(TReportPage::ConcordDetail); }
void TfrmReports::cmbConcordTranTotalsDateRangeChange() { DateRangeChange(TReportPage::ConcordTranTotals); }
void TfrmReports::cmbConcordCCTotalsDateRangeChange() { DateRangeChange(TReportPage::ConcordCCTotals); }
void TfrmReports::cmbConcordCCTotalsByDayDateRangeChange() { DateRangeChange(TReportPage::ConcordCCTotalsByDay); }

void TfrmReports::DateFieldChange(QObject* sender) {
  for (int p = 0; p < kReportPageCount; ++p) {
    const TReportPageControls& controls = pages_[static_cast<size_t>(p)];
    if (sender == nullptr || (controls.start != sender && controls.end != sender)) continue;
    {
      const QSignalBlocker quiet(controls.dateRange);
      controls.dateRange->setCurrentText(kUserDefinedRange);
    }
    ResetPage(PageAt(p));
    return;
  }
}

void TfrmReports::btnFilterClick(QToolButton* sender) {
  if (sender == nullptr) return;
  const bool batch = FromQString(sender->text()) == kBatchNumbersMode;
  mnuDate->setChecked(!batch);
  mnuBatch->setChecked(batch);
  PopupComponent = sender;
  PopupMenu1->popup(sender->mapToGlobal(QPoint(0, sender->height())));
}

void TfrmReports::mnuFilterClick(QAction* sender) {
  QToolButton* button = PopupComponent;
  if (button == nullptr) return;
  if (sender == mnuDate) SetFilterMode(kDateRangeMode, button);
  if (sender == mnuBatch) SetFilterMode(kBatchNumbersMode, button);
}

void TfrmReports::SetFilterMode(const std::string& mode, QToolButton* button) {
  if (button == nullptr) return;
  button->setText(ToQString(mode));
  for (int p = 0; p < kReportPageCount; ++p) {
    const TReportPageControls& controls = pages_[static_cast<size_t>(p)];
    if (controls.filterButton != button) continue;
    const bool batch = mode == kBatchNumbersMode;
    button->setFixedWidth(batch ? kBatchFilterButtonWidth : kDateFilterButtonWidth);
    for (QWidget* control :
         {static_cast<QWidget*>(controls.dateRange), static_cast<QWidget*>(controls.start),
          static_cast<QWidget*>(controls.end), static_cast<QWidget*>(controls.startLabel),
          static_cast<QWidget*>(controls.endLabel)})
      control->setVisible(!batch);
    // The batch edit takes the range list's place in the filter row.
    controls.batch->setVisible(batch);
    if (batch && ReportPageInfo(PageAt(p)).focusBatchEdit) controls.batch->setFocus();
    return;
  }
}

std::string TfrmReports::FilterMode(TReportPage page) const {
  const QToolButton* button = Page(page).filterButton;
  return button != nullptr && FromQString(button->text()) == kBatchNumbersMode ? kBatchNumbersMode : kDateRangeMode;
}

std::string TfrmReports::DetailFilterMode() const { return FilterMode(TReportPage::Detail); }
std::string TfrmReports::TranTotalsFilterMode() const { return FilterMode(TReportPage::TranTotals); }
std::string TfrmReports::CCTotalsFilterMode() const { return FilterMode(TReportPage::CCTotals); }
std::string TfrmReports::CCTotalsByDayFilterMode() const { return FilterMode(TReportPage::CCTotalsByDay); }
std::string TfrmReports::AnalysisFilterMode() const { return FilterMode(TReportPage::Analyze); }
std::string TfrmReports::TWLChecksFilterMode() const { return FilterMode(TReportPage::TWLChecks); }
std::string TfrmReports::GFDetailFilterMode() const { return FilterMode(TReportPage::GFDetail); }
std::string TfrmReports::GFActivityFilterMode() const { return FilterMode(TReportPage::GFActivity); }
std::string TfrmReports::GFLiabilityFilterMode() const { return FilterMode(TReportPage::GFLiability); }

bool TfrmReports::txtFilterBatchCharsOnly(QLineEdit* sender, int key, const QString& text) {
  for (int p = 0; p < kReportPageCount; ++p) {
    if (pages_[static_cast<size_t>(p)].batch != sender || sender == nullptr) continue;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter loads the page at once, as its "Load" would.
      LoadPage(PageAt(p), true);
      return true;
    }
    if (key == Qt::Key_Backspace || text.isEmpty()) return false;
    static const QString kAllowed = QStringLiteral("0123456789,-");
    return !(text.size() == 1 && kAllowed.contains(text.at(0)));
  }
  return false;
}

void TfrmReports::txtFilterBatchChange(QLineEdit* sender) {
  for (int p = 0; p < kReportPageCount; ++p)
    if (sender != nullptr && pages_[static_cast<size_t>(p)].batch == sender) ResetPage(PageAt(p));
}

void TfrmReports::MerchantIDChange(QComboBox* sender) {
  for (TReportPage page : {TReportPage::Detail, TReportPage::TranTotals, TReportPage::CCTotals,
                           TReportPage::CCTotalsByDay, TReportPage::TWLChecks})
    if (sender != nullptr && Page(page).merchant == sender) ResetPage(page);
}

void TfrmReports::GroupByChange(QComboBox* sender) {
  if (sender == nullptr) return;
  if (sender == cmbTranTotalsGroupBy) ResetPage(TReportPage::TranTotals);
  if (sender == cmbCCTotalsGroupBy) ResetPage(TReportPage::CCTotals);
  for (TReportPage page :
       {TReportPage::ConcordTranTotals, TReportPage::ConcordCCTotals, TReportPage::ConcordCCTotalsByDay})
    if (Page(page).clerk == sender) ResetPage(page);
}

void TfrmReports::chkDetailHidPartialReversalClick() { ResetPage(TReportPage::Detail); }
void TfrmReports::cmbConcordDetailMerchantChange() { ResetPage(TReportPage::ConcordDetail); }
void TfrmReports::cmbConcordTranTotalsMerchantChange() { ResetPage(TReportPage::ConcordTranTotals); }
void TfrmReports::cmbConcordCCTotalsMerchantChange() { ResetPage(TReportPage::ConcordCCTotals); }
void TfrmReports::cmbConcordCCTotalsByDayMerchantChange() { ResetPage(TReportPage::ConcordCCTotalsByDay); }

}  // namespace quorlen
