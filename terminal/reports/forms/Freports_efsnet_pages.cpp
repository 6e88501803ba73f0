// The EFSNet pages: their grids, loaders, sort choices and the merchant site
// link. Every load with reload starts fresh connections for all four report
// objects; a failed query leaves its page reset, so a printout never holds
// rows the screen does not.
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

#include "common/forms/qt_text.h"
#include "terminal/reports/forms/Freports.h"
#include "terminal/reports/forms/report_sort_lists.h"
#include "terminal/reports/merchant_site_link.h"
#include "terminal/reports/reports_efsnet_pages.h"

namespace quorlen {

namespace {

// The four report objects of the window.
TConcordReports ConcordReportsOf(TfrmReports& form) {
  return {*form.ConcordDetailReport, *form.ConcordTranTotalsReport, *form.ConcordCCTotalsReport,
          *form.ConcordCCTotalsByDayReport};
}

bool OpenInBrowser(const std::string& address) {
  return QDesktopServices::openUrl(QUrl(ToQString(address), QUrl::StrictMode));
}

}  // namespace

void TfrmReports::FormCreateEFSNetPages() {
  // The cursors are overwritten at each call; the grid reads one row at a time.
  SetGridSource(TReportPage::ConcordDetail,
                MakeCellTableSource<TConcordTransRptColumn>(
                    [this] { return ConcordDetailReport->RowCount; },
                    [this](int row) -> const TConcordTransRptColumn& { return *ConcordDetailReport->GetTransItem(row); },
                    CellFunctions(kConcordDetailColumns)));
  SetGridSource(TReportPage::ConcordTranTotals,
                MakeCellTableSource<TConcordTotalsRptColumn>(
                    [this] { return ConcordTranTotalsReport->RowCount; },
                    [this](int row) -> const TConcordTotalsRptColumn& {
                      return *ConcordTranTotalsReport->GetTotalsItem(row);
                    },
                    CellFunctions(kConcordTranTotalsColumns)));
  SetGridSource(TReportPage::ConcordCCTotals,
                MakeCellTableSource<TReportConcordCCTotalsColumn>(
                    [this] { return ConcordCCTotalsReport->RowCount; },
                    [this](int row) -> const TReportConcordCCTotalsColumn& { return *ConcordCCTotalsReport->GetItem(row); },
                    CellFunctions(kConcordCCTotalsColumns)));
  SetGridSource(TReportPage::ConcordCCTotalsByDay,
                MakeCellTableSource<TConcordCCTotalsByDayColumn>(
                    [this] { return ConcordCCTotalsByDayReport->RowCount; },
                    [this](int row) -> const TConcordCCTotalsByDayColumn& {
                      return *ConcordCCTotalsByDayReport->GetItem(row);
                    },
                    CellFunctions(kConcordCCTotalsByDayColumns)));

  merchantSite_ = MerchantSiteAddress();
  const QString escaped = ToQString(merchantSite_).toHtmlEscaped();
  for (QLabel* link : {lblConcordDetailWebSite, lblEFSNetWebSite, lblConcordCCTotalsWebSite,
                       lblConcordCCTotalsByDayWebSite}) {
    link->setTextFormat(Qt::RichText);
    link->setText("<a href=\"#\">" + escaped + "</a>");
    link->setToolTip(escaped);
  }
}

void TfrmReports::ResetConcordConnections() {
  TConcordReports reports = ConcordReportsOf(*this);
  quorlen::ResetConcordConnections(reports);
}

// The steps the four loaders share; the query only with reload.
static bool LoadConcordPage(TfrmReports& form, TReportPage page, TConcordPage query, bool reload,
                            const std::function<void()>& sortStep = {}) {
  return form.RunPageLoader(page, reload,
                            {.load =
                                 [&form, page, query](const TPageFilterArgs& filter) {
                                   form.ResetConcordConnections();
                                   TConcordReports reports = ConcordReportsOf(form);
                                   std::string message;
                                   RunConcordQuery(query,
                                                   {filter.start, filter.end, form.MerchantText(page),
                                                    form.ClerkFilter(page)},
                                                   reports, message);
                                   return message;
                                 },
                             .beforeFill = sortStep});
}

void TfrmReports::LoadConcordDetailPage(bool reload) {
  const bool loaded = LoadConcordPage(*this, TReportPage::ConcordDetail, TConcordPage::Detail, reload, [this] {
    if (cmbConcordDetailSort1->currentIndex() > 0)
      SortConcordDetailItems(*ConcordDetailReport, cmbConcordDetailSort1->currentIndex(),
                             cmbConcordDetailSort2->currentIndex(), cmbConcordDetailSort3->currentIndex());
  });
  if (loaded && reload && ConcordDetailAtLimit(*ConcordDetailReport))
    ReportMessage(TPromptIcon::Information, kConcordDetailLimitMessage);
}

void TfrmReports::LoadConcordTranTotalsPage(bool reload) {
  LoadConcordPage(*this, TReportPage::ConcordTranTotals, TConcordPage::TranTotals, reload);
}

void TfrmReports::LoadConcordCCTotalsPage(bool reload) {
  LoadConcordPage(*this, TReportPage::ConcordCCTotals, TConcordPage::CCTotals, reload);
}

void TfrmReports::LoadConcordCCTotalsByDayPage(bool reload) {
  LoadConcordPage(*this, TReportPage::ConcordCCTotalsByDay, TConcordPage::CCTotalsByDay, reload);
}

static TSortLists ConcordDetailSortLists(const TfrmReports& form) {
  return {{form.cmbConcordDetailSort1, form.cmbConcordDetailSort2, form.cmbConcordDetailSort3},
          {form.lblConcordDetailSort1, form.lblConcordDetailSort2, form.lblConcordDetailSort3}};
}

void TfrmReports::cmbConcordDetailSort1Change() {
  ApplySortListRule(ConcordDetailSortLists(*this), 0);
  LoadConcordDetailPage(false);
}

void TfrmReports::cmbConcordDetailSort2Change() {
  ApplySortListRule(ConcordDetailSortLists(*this), 1);
  LoadConcordDetailPage(false);
}

void TfrmReports::cmbConcordDetailSort3Change() { LoadConcordDetailPage(false); }

void TfrmReports::lblEFSNetWebSiteClick() {
  const TUrlOpener& opener = CurrentUrlOpener();
  if (OpenWebAddress(merchantSite_, opener ? opener : TUrlOpener(OpenInBrowser))) return;
  ReportMessage(TPromptIcon::Warning, "The merchant services site cannot be opened: " + merchantSite_);
}

}  // namespace quorlen
