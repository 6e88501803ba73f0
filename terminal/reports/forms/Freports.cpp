/*
 * Creates, prepares and tears down the reports window, and switches its pages between the credit
 * and gift groups. ShowReportsDialog drives the sequence: the constructor builds the controls and
 * the report objects, PrepareReportPages fills the choice lists and dates, and then the window
 * runs modally. Each report page's grid model reads from a source tied to a report object the
 * window owns, so reports are made before their sources and freed after them. Most per-page work
 * goes through the pages_ table, so one loop can serve many pages.
 */
#include "terminal/reports/forms/Freports.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <exception>
#include <fstream>

#include "common/forms/qt_text.h"
#include "common/reports/concord_cc_totals_by_day_report.h"
#include "common/reports/concord_cc_totals_report.h"
#include "common/reports/concord_report.h"
#include "common/reports/report_cc_totals.h"
#include "common/reports/report_detail_items.h"
#include "common/reports/report_tran_totals.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/gift_detail_items.h"
#include "common/system/system_helpers.h"
#include "terminal/reports/dm_reports.h"
#include "terminal/reports/forms/lookup_form_parts.h"
#include "terminal/reports/forms/report_grid_model.h"
#include "terminal/reports/forms/report_sort_lists.h"
#include "terminal/reports/gift_activity.h"
#include "terminal/reports/gift_liability.h"
#include "terminal/reports/report_analysis.h"
#include "terminal/reports/report_cc_totals_by_day.h"
#include "terminal/reports/report_checks.h"
#include "terminal/reports/reports_credit_cells.h"
#include "terminal/shell/current_user.h"
#include "terminal/shell/terminal_utility.h"

namespace quorlen {

// Does not own the window: ShowReportsDialog holds it in a unique_ptr and sets this back to null
// when it ends.
TfrmReports* frmReports = nullptr;

namespace {

void SetItems(QComboBox* box, const std::vector<std::string>& items) {
  // Signals stay blocked while the list is rebuilt, so the box's change handlers do not run for
  // the passing states of clear, add and select.
  const QSignalBlocker quiet(box);
  box->clear();
  for (const std::string& item : items) box->addItem(ToQString(item));
  // The first item becomes current; an empty list gets -1, Qt's value for no selection.
  box->setCurrentIndex(items.empty() ? -1 : 0);
}

std::vector<std::string> Items(const QComboBox* box) {
  std::vector<std::string> items;
  for (int i = 0; i < box->count(); ++i) items.push_back(FromQString(box->itemText(i)));
  return items;
}

// The sort lists back at "<None>", the second and third disabled.
void ResetSortLists(const TSortLists& sort) {
  {
    // The inner block ends the signal blocking before the sort rule is applied to the lists.
    const QSignalBlocker quiet(sort.lists[0]);
    sort.lists[0]->setCurrentIndex(0);
  }
  ApplySortListRule(sort, 0);
}

}  // namespace

// The order matters: FormCreate attaches grid sources to the models in pages_, and SetGridSource
// silently drops a source whose page has no model yet.
TfrmReports::TfrmReports(QWidget* parent) : QDialog(parent) {
  BuildControls();
  BindPageControls();
  ConnectSignals();
  FormCreate();
}

TfrmReports::~TfrmReports() { FormDestroy(); }

// Settings has to exist before the navigation list is filled, since EFSNetGift reads it to decide
// the items.
void TfrmReports::FormCreate() {
  BatchList.clear();
  DetailItems = std::make_unique<TReportDetailItems>();
  AnalysisReport = std::make_unique<TReportAnalysis>();
  CCTotalsReport = std::make_unique<TReportCCTotals>();
  CCTotalsByDayReport = std::make_unique<TReportCCTotalsByDay>();
  TranTotalsReport = std::make_unique<TReportTranTotals>();
  ChecksReport = std::make_unique<TReportChecks>();
  GCDetailReport = std::make_unique<TReportGCDetailItems>();
  GCActivityReport = std::make_unique<TReportGCActivity>();
  GCLiabilityReport = std::make_unique<TReportGCLiability>();
  ConcordDetailReport = std::make_unique<TConcordReport>();
  ConcordTranTotalsReport = std::make_unique<TConcordReport>();
  ConcordCCTotalsReport = std::make_unique<TConcordCCTotalsReport>();
  ConcordCCTotalsByDayReport = std::make_unique<TConcordCCTotalsByDayReport>();
  Settings = std::make_unique<TVSKKDRini>();
  // This flag is static and every new window clears it, so unattended printing has to be switched
  // on after the window is constructed.
  Unattended = false;

  // The detail source gets the address of showFullNumbers_, not its value at this moment, so the
  // flag must live as long as the source does.
  SetGridSource(TReportPage::Detail, DetailGridSource(*DetailItems, &showFullNumbers_));
  SetGridSource(TReportPage::TranTotals, TranTotalsGridSource(*TranTotalsReport));
  SetGridSource(TReportPage::CCTotals, CCTotalsGridSource(*CCTotalsReport));
  SetGridSource(TReportPage::CCTotalsByDay, CCTotalsByDayGridSource(*CCTotalsByDayReport));
  SetGridSource(TReportPage::TWLChecks, ChecksGridSource(*ChecksReport));
  SetGridSource(TReportPage::Analyze, AnalysisGridSource(*AnalysisReport));
  FormCreateGiftPages();
  FormCreateEFSNetPages();

  DCOutBarVertListView1->clear();
  for (const std::string& item : NavigationItems(EFSNetGift(*Settings)))
    DCOutBarVertListView1->addItem(ToQString(item));
}

void TfrmReports::FormDestroy() {
  // The grids stop reading the reports before these go.
  for (TReportPageControls& controls : pages_)
    if (controls.model != nullptr) controls.model->SetSource(nullptr);
  BatchList.clear();
  DetailItems.reset();
  AnalysisReport.reset();
  CCTotalsReport.reset();
  CCTotalsByDayReport.reset();
  TranTotalsReport.reset();
  ChecksReport.reset();
  GCDetailReport.reset();
  GCActivityReport.reset();
  GCLiabilityReport.reset();
  ConcordDetailReport.reset();
  ConcordTranTotalsReport.reset();
  ConcordCCTotalsReport.reset();
  ConcordCCTotalsByDayReport.reset();
  Settings.reset();
}

// With no current tab Qt gives -1; the log page then stands in, a page for which ClearPageReport
// does nothing.
TReportPage TfrmReports::ActivePage() const {
  const int index = PageControl->currentIndex();
  return index < 0 ? TReportPage::RequestFileLog : PageAt(index);
}

// The tab is made visible first, so the page that becomes current is not a hidden one.
void TfrmReports::SetActivePage(TReportPage page) {
  SetPageTabVisible(page, true);
  PageControl->setCurrentIndex(PageIndex(page));
}

void TfrmReports::SetPageTabVisible(TReportPage page, bool visible) {
  PageControl->setTabVisible(PageIndex(page), visible);
}

bool TfrmReports::PageTabVisible(TReportPage page) const { return PageControl->isTabVisible(PageIndex(page)); }

// The null check keeps a null argument from matching a page that has no grid, whose table entry is
// null too.
TReportPage TfrmReports::PageOfGrid(const QTableView* grid) const {
  for (int p = 0; p < kReportPageCount; ++p)
    if (grid != nullptr && pages_[static_cast<size_t>(p)].grid == grid) return PageAt(p);
  return TReportPage::RequestFileLog;
}

void TfrmReports::SetGridSource(TReportPage page, std::unique_ptr<TGridSource> source) {
  if (TReportGridModel* model = GridModel(page)) model->SetSource(std::move(source));
}

// There is no default case, so a compiler with switch warnings on can point out a page added to
// the enum but not here. Only the report's data is emptied; nothing here refreshes the grid.
void TfrmReports::ClearPageReport(TReportPage page) {
  switch (page) {
    case TReportPage::Detail: DetailItems->ClearRows(); break;
    case TReportPage::TranTotals: TranTotalsReport->Clear(); break;
    case TReportPage::CCTotals: CCTotalsReport->Clear(); break;
    case TReportPage::CCTotalsByDay: CCTotalsByDayReport->Clear(); break;
    case TReportPage::TWLChecks: ChecksReport->Clear(); break;
    case TReportPage::Analyze: AnalysisReport->Clear(); break;
    case TReportPage::GFDetail: GCDetailReport->Clear(); break;
    case TReportPage::GFActivity: GCActivityReport->Clear(); break;
    case TReportPage::GFLiability: GCLiabilityReport->Clear(); break;
    case TReportPage::RequestFileLog: break;
    case TReportPage::ConcordDetail: ConcordDetailReport->Clear(); break;
    case TReportPage::ConcordTranTotals: ConcordTranTotalsReport->Clear(); break;
    case TReportPage::ConcordCCTotals: ConcordCCTotalsReport->Clear(); break;
    case TReportPage::ConcordCCTotalsByDay: ConcordCCTotalsByDayReport->Clear(); break;
  }
}

// A page without date pickers counts as today, for the start and the end alike.
LocalDateTime TfrmReports::StartDate(TReportPage page) const {
  const QDateEdit* picker = Page(page).start;
  return picker == nullptr ? TodayDate() : FromQDate(picker->date());
}

LocalDateTime TfrmReports::EndDate(TReportPage page) const {
  const QDateEdit* picker = Page(page).end;
  return picker == nullptr ? TodayDate() : FromQDate(picker->date());
}

std::string TfrmReports::MerchantText(TReportPage page) const {
  const QComboBox* box = Page(page).merchant;
  return box == nullptr ? std::string() : FromQString(box->currentText());
}

std::string TfrmReports::ClerkFilter(TReportPage page) const {
  const QComboBox* box = Page(page).clerk;
  if (box == nullptr) return std::string();
  const std::string clerk = FromQString(box->currentText());
  // The "all clerks" item is a display text, so it is turned into the empty filter and not passed
  // on as a clerk's name.
  return clerk == kAllClerksItem ? std::string() : clerk;
}

// Shows the new group's tabs and picks the active page before hiding the others. Hiding first
// could take away the current tab and make Qt choose another one by itself. Pages that keep their
// own visibility are left as they are.
void TfrmReports::ShowPageGroup(TPageGroup group, bool selectNavigation) {
  const TPageGroupView view = PageGroupPages(group, EFSNetCredit(*Settings));
  for (TReportPage page : view.shown) SetPageTabVisible(page, true);
  SetActivePage(view.active);
  for (int p = 0; p < kReportPageCount; ++p) {
    const TReportPage page = PageAt(p);
    if (KeepsOwnVisibility(page)) continue;
    if (std::find(view.shown.begin(), view.shown.end(), page) == view.shown.end()) SetPageTabVisible(page, false);
  }
  if (!selectNavigation) return;
  const QSignalBlocker quiet(DCOutBarVertListView1);
  if (group == TPageGroup::Gift) {
    // Row 1 when the list has two items, row 0 when it has one, and -1, meaning no row, when it is
    // empty.
    DCOutBarVertListView1->setCurrentRow(std::min(1, DCOutBarVertListView1->count() - 1));
  } else if (EFSNetCredit(*Settings)) {
    DCOutBarVertListView1->clearSelection();
  } else {
    DCOutBarVertListView1->setCurrentRow(0);
  }
}

void TfrmReports::DCOutBarVertListView1ButtonClick(int item) {
  // Item 0 is credit and any other item is gift. The navigation row is left alone because the
  // click came from that list.
  ShowPageGroup(item == 0 ? TPageGroup::Credit : TPageGroup::Gift, false);
  // Called directly because Qt sends no change signal when the page that becomes current already
  // was.
  PageControlChange();
}

void TfrmReports::PageControlChange() {
  const TReportPageInfo& info = ReportPageInfo(ActivePage());
  HelpContext = info.helpContext;
  // A page without a line of its own shows none, never the last page's.
  StatusBar1->showMessage(info.statusText != nullptr ? info.statusText : "");
}

// Puts the window in its starting state after construction: the credit group in front, lists
// filled, dates at today and each prepared page reset. It goes by the page table, so a control a
// page lacks has to be null there.
void TfrmReports::PrepareReportPages() {
  ShowPageGroup(TPageGroup::Credit, true);
  StatusBar1->showMessage(ReportPageInfo(TReportPage::Detail).statusText);
  ResetSortLists({{cmbSort1, cmbSort2, cmbSort3}, {lblSort1, lblSort2, lblSort3}});

  std::vector<std::string> dateRanges;
  FillDateRangeItems(dateRanges);
  const LocalDateTime today = TodayDate();
  std::vector<std::string> merchants;
  std::vector<std::string> stores;
  for (TReportPage page : PreparedPages(EFSNetCredit(*Settings))) {
    TReportPageControls& controls = Page(page);
    const TReportPageInfo& info = ReportPageInfo(page);
    // Pages with a batch edit start in date range mode.
    if (info.focusBatchEdit) SetFilterMode(kDateRangeMode, controls.filterButton);
    controls.model->SetHeadings(info.headings);
    SetItems(controls.dateRange, dateRanges);
    {
      // The range handler is blocked here, so it cannot set the pickers; the loop below writes
      // today's date into both itself.
      const QSignalBlocker quiet(controls.dateRange);
      controls.dateRange->setCurrentText(kTodayItem);
    }
    for (QDateEdit* picker : {controls.start, controls.end}) {
      const QSignalBlocker quiet(picker);
      picker->setDate(ToQDate(today));
    }
    if (page == TReportPage::TranTotals || page == TReportPage::CCTotals) {
      QComboBox* groupBy = page == TReportPage::TranTotals ? cmbTranTotalsGroupBy : cmbCCTotalsGroupBy;
      const QSignalBlocker quiet(groupBy);
      groupBy->setCurrentIndex(0);
    }
    // The detail, checks and EFSNet detail pages build their own lists. The others copy the items
    // of a detail page's box, so PreparedPages has to give that detail page before the pages that
    // copy from it.
    if (controls.merchant != nullptr) {
      if (page == TReportPage::Detail || page == TReportPage::TWLChecks) {
        FillMerchantIdList(merchants, CurrentUserRights(*Settings), false);
        SetItems(controls.merchant, merchants);
      } else if (page == TReportPage::ConcordDetail) {
        FillConcordStoreList(stores, CurrentUserRights(*Settings), false);
        SetItems(controls.merchant, stores);
      } else {
        const bool efsnet = info.filter == TPageFilter::Label;
        SetItems(controls.merchant, Items(efsnet ? cmbConcordDetailMerchant : cmbDetailMerchant));
      }
      // With exactly one merchant or store there is nothing to choose, so box and label are
      // hidden; MerchantText still returns that entry, as it stays current. An empty list keeps
      // both visible.
      const bool one = controls.merchant->count() == 1;
      controls.merchant->setVisible(!one);
      controls.merchantLabel->setVisible(!one);
    }
    if (controls.clerk != nullptr) FillClerkCombo(controls.clerk);
    if (page == TReportPage::GFDetail) ResetSortLists({{cmbGFSort1, cmbGFSort2, cmbGFSort3}, {lblGFSort1, lblGFSort2, lblGFSort3}});
    if (page == TReportPage::ConcordDetail)
      ResetSortLists({{cmbConcordDetailSort1, cmbConcordDetailSort2, cmbConcordDetailSort3},
                      {lblConcordDetailSort1, lblConcordDetailSort2, lblConcordDetailSort3}});
    // The reset comes last, once the page's lists, dates and filter mode hold their starting
    // values.
    ResetPage(page);
  }
  const QSignalBlocker quiet(DCOutBarVertListView1);
  DCOutBarVertListView1->setCurrentRow(0);
}

// The "all clerks" item goes first and SetItems selects it, so a page starts unfiltered. If
// Clerk.dat cannot be opened, the loop reads nothing and that item is the whole list.
void TfrmReports::FillClerkCombo(QComboBox* box) {
  std::vector<std::string> clerks = {kAllClerksItem};
  std::ifstream file(InstallDirFilePath("Clerk.dat"));
  for (std::string line; std::getline(file, line);) {
    // getline cuts at the newline only, so a line ending in CR LF can keep its CR, which would
    // then be part of the clerk's name in the filter.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    clerks.push_back(line);
  }
  SetItems(box, clerks);
}

void TfrmReports::btnExitClick() { close(); }

void TfrmReports::mnuExitClick() {
  // The menu shortcut respects the button's state: while Exit is disabled, it does nothing.
  if (btnExit->isEnabled()) btnExitClick();
}

// Showing the message can raise as well, so each report has its own try block. The second outer
// catch takes whatever is not a std::exception and therefore carries no text.
void TfrmReports::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    try {
      ReportMessage(TPromptIcon::Error, error.what());
    } catch (...) {
      // Nothing is left to tell it with; the window goes on.
    }
  } catch (...) {
    try {
      ReportMessage(TPromptIcon::Error, "Unknown error");
    } catch (...) {
    }
  }
}

void ShowReportsDialog() {
  // Declared before the module is created and before the form, so its destructor runs last: even
  // when an exception unwinds, the window is gone before the data module is freed.
  struct TForget {
    ~TForget() {
      frmReports = nullptr;
      FreeReportsModule();
    }
  } forget;
  CreateReportsModule();
  auto form = std::make_unique<TfrmReports>();
  // Set before the preparation, so code called from there can already reach the window through the
  // global pointer.
  frmReports = form.get();
  form->PrepareReportPages();
  form->setWindowState(form->windowState() | Qt::WindowMaximized);
  form->exec();
  form.reset();
  frmReports = nullptr;
}

}  // namespace quorlen
