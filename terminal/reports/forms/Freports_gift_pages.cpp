// The gift-card pages: their grids, loaders and sort choices. The liability
// page is offered as the gift group's third page, with its filter button and
// the Enter of its batch edit working as on the other gift pages.
#include <QComboBox>

#include "common/store/gift_detail_items.h"
#include "terminal/reports/forms/Freports.h"
#include "terminal/reports/forms/report_sort_lists.h"
#include "terminal/reports/gift_activity.h"
#include "terminal/reports/gift_liability.h"
#include "terminal/reports/reports_efsnet_pages.h"
#include "terminal/reports/reports_gift_pages.h"

namespace quorlen {

namespace {

// A gift report's reason for coming back without rows, as the window says it.
std::string GiftLoadFailure(const std::string& errorText) {
  return errorText.empty() ? std::string() : kErrorQueryingReport + errorText;
}

}  // namespace

void TfrmReports::FormCreateGiftPages() {
  SetGridSource(TReportPage::GFDetail,
                MakeCellTableSource<TReportGCDetailRow>(
                    [this] { return GCDetailReport->Count(); },
                    [this](int row) -> const TReportGCDetailRow& { return GCDetailReport->Row(row); },
                    CellFunctions(kGFDetailColumns)));
  SetGridSource(TReportPage::GFActivity,
                MakeCellTableSource<TGCActivityRow>(
                    [this] { return GCActivityReport->Count(); },
                    [this](int row) -> const TGCActivityRow& { return GCActivityReport->GetItem(row).Texts; },
                    CellFunctions(kGFActivityColumns)));
  SetGridSource(TReportPage::GFLiability,
                MakeCellTableSource<TGCLiabilityRow>(
                    [this] { return GCLiabilityReport->Count(); },
                    [this](int row) -> const TGCLiabilityRow& { return GCLiabilityReport->Row(row); },
                    CellFunctions(kGFLiabilityColumns)));
}

void TfrmReports::LoadGFDetailPage(bool reload) {
  RunPageLoader(TReportPage::GFDetail, reload,
                {.load =
                     [this](const TPageFilterArgs& filter) {
                       GCDetailReport->Load(filter.mode, filter.batches, filter.start, filter.end);
                       return GiftLoadFailure(GCDetailReport->ErrorText());
                     },
                 .beforeFill =
                     [this] {
                       if (cmbGFSort1->currentIndex() > 0) SortGFDetailItems();
                     }});
}

void TfrmReports::LoadGFActivityPage(bool reload) {
  RunPageLoader(TReportPage::GFActivity, reload, {.load = [this](const TPageFilterArgs& filter) {
                  GCActivityReport->Load(filter.mode, filter.batches, filter.start, filter.end);
                  return GiftLoadFailure(GCActivityReport->ErrorText());
                }, .beforeFill = {}});
}

void TfrmReports::LoadGFLiabilityPage(bool reload) {
  // Sized to its rows like the other pages: the widths the empty grid was
  // given cut the dates and amounts ("12/...").
  RunPageLoader(TReportPage::GFLiability, reload, {.load = [this](const TPageFilterArgs& filter) {
                  GCLiabilityReport->Load(filter.mode, filter.batches, filter.start, filter.end);
                  return GiftLoadFailure(GCLiabilityReport->ErrorText());
                }, .beforeFill = {}});
}

void TfrmReports::SortGFDetailItems() {
  quorlen::SortGFDetailItems(*GCDetailReport, cmbGFSort1->currentIndex(), cmbGFSort2->currentIndex(),
                             cmbGFSort3->currentIndex());
}

static TSortLists GFSortLists(const TfrmReports& form) {
  return {{form.cmbGFSort1, form.cmbGFSort2, form.cmbGFSort3}, {form.lblGFSort1, form.lblGFSort2, form.lblGFSort3}};
}

void TfrmReports::cmbGFSort1Change() {
  ApplySortListRule(GFSortLists(*this), 0);
  LoadGFDetailPage(false);
}

void TfrmReports::cmbGFSort2Change() {
  ApplySortListRule(GFSortLists(*this), 1);
  LoadGFDetailPage(false);
}

void TfrmReports::cmbGFSort3Change() { LoadGFDetailPage(false); }

}  // namespace quorlen
