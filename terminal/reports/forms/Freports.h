#pragma once
// The reports window: one page per report with its filter row, its choice
// lists and its grid; the tool bar loads, prints and previews the active page.
// The pages, their controls and grids come from the page table of the core
// (terminal/reports/reports_window_pages.h); the controls keep the names the
// window has always bound its handlers by.
//
// The members are split over several files:
//   Freports.cpp               creation, destruction, page groups, preparation
//   Freports_build.cpp         the controls and their signals
//   Freports_filters.cpp       date ranges, filter modes, batch edits, resets
//   Freports_credit_pages.cpp  the first processor's six loaders and sorts
//   Freports_load.cpp          load dispatch, heading clicks, analysis, resize
//   Freports_gift_pages.cpp    the gift pages' loaders and sorts
//   Freports_efsnet_pages.cpp  the EFSNet pages' loaders, sorts and link
//   Freports_request_log.cpp   the request-file log page
//   Freports_print.cpp         printing, preview, the window's messages
#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/prompt.h"
#include "terminal/reports/reports_grid_source.h"
#include "terminal/reports/reports_window_pages.h"
#include "terminal/shell/settlement.h"  // EFSNetCredit

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPrintDialog;
class QStatusBar;
class QTabWidget;
class QTableView;
class QToolButton;

namespace quorlen {

class TConcordCCTotalsByDayReport;
class TConcordCCTotalsReport;
class TConcordReport;
class TReportAnalysis;
class TReportCCTotals;
class TReportCCTotalsByDay;
class TReportChecks;
class TReportDetailItems;
class TReportGCActivity;
class TReportGCDetailItems;
class TReportGCLiability;
class TReportGridModel;
class TReportTranTotals;
class TVSKKDRini;

// The controls of one page, reached by the page (nullptr where the page has
// no such control).
struct TReportPageControls {
  QWidget* tab = nullptr;
  QTableView* grid = nullptr;
  TReportGridModel* model = nullptr;
  QToolButton* filterButton = nullptr;  // the nine pages with a batch mode
  QLabel* filterLabel = nullptr;        // the EFSNet pages' "Date Range"
  QComboBox* dateRange = nullptr;
  QDateEdit* start = nullptr;
  QDateEdit* end = nullptr;
  QLabel* startLabel = nullptr;
  QLabel* endLabel = nullptr;
  QLineEdit* batch = nullptr;
  QComboBox* merchant = nullptr;  // EFSNet: the store selector
  QLabel* merchantLabel = nullptr;
  QComboBox* clerk = nullptr;
  QLabel* clerkLabel = nullptr;
};

// The filter of a load as the loader hands it to the report's Load.
struct TPageFilterArgs {
  std::string mode;  // "Date Range" or "Batch Number(s)"
  const std::vector<std::string>& batches;
  LocalDateTime start;
  LocalDateTime end;
};

// What a loader gives the steps all loaders share (RunPageLoader).
struct TPageLoaderSteps {
  // Hands the page's settings to the report and runs its Load. Gives the
  // reason a load came back without its rows (a server that did not answer:
  // the report's ErrorText), empty when it loaded. May raise.
  std::function<std::string(const TPageFilterArgs& filter)> load = nullptr;
  // Runs after the load, and alone without reload (the sort steps); may be empty.
  std::function<void()> beforeFill = nullptr;
};

class TfrmReports : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmReports(QWidget* parent = nullptr);
  ~TfrmReports() override;
  TfrmReports(const TfrmReports&) = delete;
  TfrmReports& operator=(const TfrmReports&) = delete;

  // ---- Tool bar, navigation, pages, menus ----------------------------------
  QToolButton* btnLoad = nullptr;
  QToolButton* btnPrint = nullptr;
  QToolButton* btnPreview = nullptr;
  QToolButton* btnExit = nullptr;
  QLabel* lblReportCategories = nullptr;  // the navigation group "Report Categories"
  QListWidget* DCOutBarVertListView1 = nullptr;
  QTabWidget* PageControl = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* mnuDate = nullptr;
  QAction* mnuBatch = nullptr;
  // The hidden main menu "Hidden": shortcuts of the window, no menu bar.
  QAction* Analyze1 = nullptr;        // "Analyze", Ctrl+Alt+A
  QAction* RequstFileLog1 = nullptr;  // "Requst File Log", Ctrl+Alt+R
  // The filter button the popup menu was opened for.
  QToolButton* PopupComponent = nullptr;
  // The window's print dialog; made by the printing code when first needed.
  QPrintDialog* PrintDialog = nullptr;

  // ---- TabDetail "Transaction Detail" ---------------------------------------
  QWidget* TabDetail = nullptr;
  QToolButton* btnDetailFilter = nullptr;
  QComboBox* cmbDetailDateRange = nullptr;
  QLabel* lblDetailStart = nullptr;
  QDateEdit* cmbDetailStart = nullptr;
  QLabel* lblDetailEnd = nullptr;
  QDateEdit* cmbDetailEnd = nullptr;
  QLineEdit* txtDetailBatch = nullptr;
  QLabel* lblDetailMerchant = nullptr;
  QComboBox* cmbDetailMerchant = nullptr;
  QLabel* lblSort1 = nullptr;
  QComboBox* cmbSort1 = nullptr;
  QLabel* lblSort2 = nullptr;
  QComboBox* cmbSort2 = nullptr;
  QLabel* lblSort3 = nullptr;
  QComboBox* cmbSort3 = nullptr;
  QCheckBox* chkDetailHidPartialReversal = nullptr;
  QTableView* gridDetail = nullptr;

  // ---- TabTranTotals "Transaction Totals" -----------------------------------
  QWidget* TabTranTotals = nullptr;
  QToolButton* btnTranTotalsFilter = nullptr;
  QComboBox* cmbTranTotalsDateRange = nullptr;
  QLabel* lblTranTotalsStart = nullptr;
  QDateEdit* cmbTranTotalsStart = nullptr;
  QLabel* lblTranTotalsEnd = nullptr;
  QDateEdit* cmbTranTotalsEnd = nullptr;
  QLineEdit* txtTranTotalsBatch = nullptr;
  QLabel* lblTranTotalsMerchant = nullptr;
  QComboBox* cmbTranTotalsMerchant = nullptr;
  QLabel* lblTranTotalsGroupBy = nullptr;
  QComboBox* cmbTranTotalsGroupBy = nullptr;
  QTableView* gridTranTotals = nullptr;

  // ---- TabCCTotals "Credit Card Totals" -------------------------------------
  QWidget* TabCCTotals = nullptr;
  QToolButton* btnCCTotalsFilter = nullptr;
  QComboBox* cmbCCTotalsDateRange = nullptr;
  QLabel* lblCCTotalsStart = nullptr;
  QDateEdit* cmbCCTotalsStart = nullptr;
  QLabel* lblCCTotalsEnd = nullptr;
  QDateEdit* cmbCCTotalsEnd = nullptr;
  QLineEdit* txtCCTotalsBatch = nullptr;
  QLabel* lblCCTotalsMerchant = nullptr;
  QComboBox* cmbCCTotalsMerchant = nullptr;
  QLabel* lblCCTotalsGroupBy = nullptr;
  QComboBox* cmbCCTotalsGroupBy = nullptr;
  QTableView* gridCCTotals = nullptr;

  // ---- TabCCTotalsByDay "CC Totals By Day" ----------------------------------
  QWidget* TabCCTotalsByDay = nullptr;
  QToolButton* btnCCTotalsByDayFilter = nullptr;
  QComboBox* cmbCCTotalsByDayDateRange = nullptr;
  QLabel* lblCCTotalsByDayStart = nullptr;
  QDateEdit* cmbCCTotalsByDayStart = nullptr;
  QLabel* lblCCTotalsByDayEnd = nullptr;
  QDateEdit* cmbCCTotalsByDayEnd = nullptr;
  QLineEdit* txtCCTotalsByDayBatch = nullptr;
  QLabel* lblCCTotalsByDayMerchant = nullptr;
  QComboBox* cmbCCTotalsByDayMerchant = nullptr;
  QTableView* gridCCTotalsByDay = nullptr;

  // ---- TabTWLChecks "Checks Detail" -----------------------------------------
  QWidget* TabTWLChecks = nullptr;
  QToolButton* btnTWLChecksFilter = nullptr;
  QComboBox* cmbTWLChecksDateRange = nullptr;
  QLabel* lblTWLChecksStart = nullptr;
  QDateEdit* cmbTWLChecksStart = nullptr;
  QLabel* lblTWLChecksEnd = nullptr;
  QDateEdit* cmbTWLChecksEnd = nullptr;
  QLineEdit* txtTWLChecksBatch = nullptr;
  QLabel* lblTWLChecksMerchant = nullptr;
  QComboBox* cmbTWLChecksMerchant = nullptr;
  QTableView* gridTWLChecks = nullptr;

  // ---- tabAnalyze "Batch Total Analysis" (tab hidden at start) --------------
  QWidget* tabAnalyze = nullptr;
  QToolButton* btnAnalysisFilter = nullptr;
  QComboBox* cmbAnalysisDateRange = nullptr;
  QLabel* lblAnalysisStart = nullptr;
  QDateEdit* cmbAnalysisStart = nullptr;
  QLabel* lblAnalysisEnd = nullptr;
  QDateEdit* cmbAnalysisEnd = nullptr;
  QLineEdit* txtAnalysisBatch = nullptr;
  QTableView* gridAnalysis = nullptr;

  // ---- TabGFDetail "Gift Transaction Detail" --------------------------------
  QWidget* TabGFDetail = nullptr;
  QToolButton* btnGFDetailFilter = nullptr;
  QComboBox* cmbGFDetailDateRange = nullptr;
  QLabel* lblGFDetailStart = nullptr;
  QDateEdit* cmbGFDetailStart = nullptr;
  QLabel* lblGFDetailEnd = nullptr;
  QDateEdit* cmbGFDetailEnd = nullptr;
  QLineEdit* txtGFDetailBatch = nullptr;
  QLabel* lblGFSort1 = nullptr;
  QComboBox* cmbGFSort1 = nullptr;
  QLabel* lblGFSort2 = nullptr;
  QComboBox* cmbGFSort2 = nullptr;
  QLabel* lblGFSort3 = nullptr;
  QComboBox* cmbGFSort3 = nullptr;
  QTableView* gridGFDetail = nullptr;

  // ---- TabGFActivity "Gift Activity" ----------------------------------------
  QWidget* TabGFActivity = nullptr;
  QToolButton* btnGFActivityFilter = nullptr;
  QComboBox* cmbGFActivityDateRange = nullptr;
  QLabel* lblGFActivityStart = nullptr;
  QDateEdit* cmbGFActivityStart = nullptr;
  QLabel* lblGFActivityEnd = nullptr;
  QDateEdit* cmbGFActivityEnd = nullptr;
  QLineEdit* txtGFActivityBatch = nullptr;
  QTableView* gridGFActivity = nullptr;

  // ---- TabGFLiability "Gift Outstanding Liability" --------------------------
  QWidget* TabGFLiability = nullptr;
  QToolButton* btnGFLiabilityFilter = nullptr;
  QComboBox* cmbGFLiabilityDateRange = nullptr;
  QLabel* lblGFLiabilityStart = nullptr;
  QDateEdit* cmbGFLiabilityStart = nullptr;
  QLabel* lblGFLiabilityEnd = nullptr;
  QDateEdit* cmbGFLiabilityEnd = nullptr;
  QLineEdit* txtGFLiabilityBatch = nullptr;
  QTableView* gridGFLiability = nullptr;

  // ---- tabRequestFileLog "Request File Log" (tab hidden at start) -----------
  QWidget* tabRequestFileLog = nullptr;
  QLabel* lblReqFileLogPassword = nullptr;  // "Password"
  QLineEdit* txtReqFileLogPassword = nullptr;
  QToolButton* btnLoadReqFileLog = nullptr;  // "Load Log"
  QPlainTextEdit* mmoReqFileLog = nullptr;

  // ---- TabConcordDetail "Transaction Detail" (EFSNet) -----------------------
  QWidget* TabConcordDetail = nullptr;
  QLabel* lblConcordDetailDateRange = nullptr;  // "Date Range"
  QComboBox* cmbConcordDetailDateRange = nullptr;
  QLabel* lblConcordDetailStart = nullptr;
  QDateEdit* cmbConcordDetailStart = nullptr;
  QLabel* lblConcordDetailEnd = nullptr;
  QDateEdit* cmbConcordDetailEnd = nullptr;
  QLabel* lblConcordTranMerchant = nullptr;
  QComboBox* cmbConcordDetailMerchant = nullptr;
  QLabel* lblConcordDetailSort1 = nullptr;
  QComboBox* cmbConcordDetailSort1 = nullptr;
  QLabel* lblConcordDetailSort2 = nullptr;
  QComboBox* cmbConcordDetailSort2 = nullptr;
  QLabel* lblConcordDetailSort3 = nullptr;
  QComboBox* cmbConcordDetailSort3 = nullptr;
  QLabel* lblConcordDetailSite = nullptr;       // "Merchant Services Site:"
  QLabel* lblConcordDetailWebSite = nullptr;    // the link
  QTableView* gridConcordDetail = nullptr;

  // ---- TabConcordTransTotals "Transaction Totals" (EFSNet) ------------------
  QWidget* TabConcordTransTotals = nullptr;
  QLabel* lblConcordTranTotalsDateRange = nullptr;
  QComboBox* cmbConcordTranTotalsDateRange = nullptr;
  QLabel* lblConcordTranTotalsStart = nullptr;
  QDateEdit* cmbConcordTranTotalsStart = nullptr;
  QLabel* lblConcordTranTotalsEnd = nullptr;
  QDateEdit* cmbConcordTranTotalsEnd = nullptr;
  QLabel* lblConcordTranTotalsMerchant = nullptr;
  QComboBox* cmbConcordTranTotalsMerchant = nullptr;
  QLabel* lblConcordTranTotalsClerk = nullptr;  // "Clerk"
  QComboBox* cmbConcordTranTotalsClerk = nullptr;
  QLabel* lblConcordTranTotalsSite = nullptr;
  QLabel* lblEFSNetWebSite = nullptr;  // the link whose address all four links open
  QTableView* gridConcordTranTotals = nullptr;

  // ---- TabConcordCCTotals "CC Totals" (EFSNet) ------------------------------
  QWidget* TabConcordCCTotals = nullptr;
  QLabel* lblConcordCCTotalsDateRange = nullptr;
  QComboBox* cmbConcordCCTotalsDateRange = nullptr;
  QLabel* lblConcordCCTotalsStart = nullptr;
  QDateEdit* cmbConcordCCTotalsStart = nullptr;
  QLabel* lblConcordCCTotalsEnd = nullptr;
  QDateEdit* cmbConcordCCTotalsEnd = nullptr;
  QLabel* lblConcordCCTotalsMerchant = nullptr;
  QComboBox* cmbConcordCCTotalsMerchant = nullptr;
  QLabel* lblConcordCCTotalsClerk = nullptr;
  QComboBox* cmbConcordCCTotalsClerk = nullptr;
  QLabel* lblConcordCCTotalsSite = nullptr;
  QLabel* lblConcordCCTotalsWebSite = nullptr;
  QTableView* gridConcordCCTotals = nullptr;

  // ---- TabConcordCCTotalsByDay "CC Totals By Day" (EFSNet) ------------------
  QWidget* TabConcordCCTotalsByDay = nullptr;
  QLabel* lblConcordCCTotalsByDayDateRange = nullptr;
  QComboBox* cmbConcordCCTotalsByDayDateRange = nullptr;
  QLabel* lblConcordCCTotalsByDayStart = nullptr;
  QDateEdit* cmbConcordCCTotalsByDayStart = nullptr;
  QLabel* lblConcordCCTotalsByDayEnd = nullptr;
  QDateEdit* cmbConcordCCTotalsByDayEnd = nullptr;
  QLabel* lblConcordCCTotalsByDayMerchant = nullptr;
  QComboBox* cmbConcordCCTotalsByDayMerchant = nullptr;
  QLabel* lblConcordCCTotalsByDayClerk = nullptr;
  QComboBox* cmbConcordCCTotalsByDayClerk = nullptr;
  QLabel* lblConcordCCTotalsByDaySite = nullptr;
  QLabel* lblConcordCCTotalsByDayWebSite = nullptr;
  QTableView* gridConcordCCTotalsByDay = nullptr;

  // ---- Members owned by the window, in the order FormCreate makes them ------
  std::vector<std::string> BatchList;  // the parsed batch numbers, shared by all pages
  std::unique_ptr<TReportDetailItems> DetailItems;
  std::unique_ptr<TReportAnalysis> AnalysisReport;
  std::unique_ptr<TReportCCTotals> CCTotalsReport;
  std::unique_ptr<TReportCCTotalsByDay> CCTotalsByDayReport;
  std::unique_ptr<TReportTranTotals> TranTotalsReport;
  std::unique_ptr<TReportChecks> ChecksReport;
  std::unique_ptr<TReportGCDetailItems> GCDetailReport;
  std::unique_ptr<TReportGCActivity> GCActivityReport;
  std::unique_ptr<TReportGCLiability> GCLiabilityReport;
  std::unique_ptr<TConcordReport> ConcordDetailReport;
  std::unique_ptr<TConcordReport> ConcordTranTotalsReport;
  std::unique_ptr<TConcordCCTotalsReport> ConcordCCTotalsReport;
  std::unique_ptr<TConcordCCTotalsByDayReport> ConcordCCTotalsByDayReport;
  std::unique_ptr<TVSKKDRini> Settings;
  // Printing runs without any print dialog (the unattended report mode).
  static bool Unattended;
  // The active page's help context; there is no help file to open.
  int HelpContext = 0;

  // ---- Creation, page groups, preparation (Freports.cpp) -------------------
  void FormCreate();
  void FormDestroy();
  void PrepareReportPages();
  void ShowPageGroup(TPageGroup group, bool selectNavigation);
  void DCOutBarVertListView1ButtonClick(int item);
  void PageControlChange();
  void FillClerkCombo(QComboBox* box);
  void btnExitClick();
  void mnuExitClick();

  // ---- Pages, by the page table ---------------------------------------------
  TReportPageControls& Page(TReportPage page) { return pages_[static_cast<size_t>(page)]; }
  const TReportPageControls& Page(TReportPage page) const { return pages_[static_cast<size_t>(page)]; }
  TReportPage ActivePage() const;
  void SetActivePage(TReportPage page);
  void SetPageTabVisible(TReportPage page, bool visible);
  bool PageTabVisible(TReportPage page) const;
  TReportGridModel* GridModel(TReportPage page) const { return Page(page).model; }
  // The page whose grid this is; the request-file log for none.
  TReportPage PageOfGrid(const QTableView* grid) const;
  // The grid's rows come from `source` from now on (the window owns it).
  void SetGridSource(TReportPage page, std::unique_ptr<TGridSource> source);
  // The page's report emptied (nothing for the log page).
  void ClearPageReport(TReportPage page);
  // The page's picker dates and its merchant/store and clerk texts.
  LocalDateTime StartDate(TReportPage page) const;
  LocalDateTime EndDate(TReportPage page) const;
  std::string MerchantText(TReportPage page) const;
  // The clerk filter: empty for "<ALL>".
  std::string ClerkFilter(TReportPage page) const;

  // ---- Filters (Freports_filters.cpp) ---------------------------------------
  void ResetReportGrid(QTableView* grid);
  void ResetPage(TReportPage page);
  void DateRangeChange(TReportPage page);
  void cmbDetailDateRangeChange();
  void cmbTranTotalsDateRangeChange();
  void cmbCCTotalsDateRangeChange();
  void cmbCCTotalsByDayDateRangeChange();
  void cmbAnalysisDateRangeChange();
  void cmbTWLChecksDateRangeChange();
  void cmbGFDetailDateRangeChange();
  void cmbGFActivityDateRangeChange();
  void cmbGFLiabilityDateRangeChange();
  void cmbConcordDetailDateRangeChange();
  void cmbConcordTranTotalsDateRangeChange();
  void cmbConcordCCTotalsDateRangeChange();
  void cmbConcordCCTotalsByDayDateRangeChange();
  void DateFieldChange(QObject* sender);
  void btnFilterClick(QToolButton* sender);
  void mnuFilterClick(QAction* sender);
  void SetFilterMode(const std::string& mode, QToolButton* button);
  std::string FilterMode(TReportPage page) const;
  std::string DetailFilterMode() const;
  std::string TranTotalsFilterMode() const;
  std::string CCTotalsFilterMode() const;
  std::string CCTotalsByDayFilterMode() const;
  std::string AnalysisFilterMode() const;
  std::string TWLChecksFilterMode() const;
  std::string GFDetailFilterMode() const;
  std::string GFActivityFilterMode() const;
  std::string GFLiabilityFilterMode() const;
  // The key press of a batch edit; true when the key is swallowed.
  bool txtFilterBatchCharsOnly(QLineEdit* sender, int key, const QString& text);
  void txtFilterBatchChange(QLineEdit* sender);
  void MerchantIDChange(QComboBox* sender);
  void GroupByChange(QComboBox* sender);
  void chkDetailHidPartialReversalClick();
  void cmbConcordDetailMerchantChange();
  void cmbConcordTranTotalsMerchantChange();
  void cmbConcordCCTotalsMerchantChange();
  void cmbConcordCCTotalsByDayMerchantChange();

  // ---- Loaders: the common steps and the first processor's pages ----------
  // (Freports_credit_pages.cpp)
  // The hourglass for the whole run and one repaint; in batch mode the batch
  // edit parsed into BatchList (kInvalidBatchNumbers and the focus to
  // the edit when it fails; the load goes on); with reload the steps' load
  // with the filter; then beforeFill, the grid refilled and sized. A load
  // that raises or gives a reason is shown and leaves the page reset; false then.
  bool RunPageLoader(TReportPage page, bool reload, const TPageLoaderSteps& steps);
  // The grid shows the report's rows now (at least one row) and is sized.
  void FillPageGrid(TReportPage page);
  void SizeGridColumns(QTableView* grid);
  void LoadDetailPage(bool reload);
  void LoadTranTotalsPage(bool reload);
  void LoadCCTotalsPage(bool reload);
  void LoadCCTotalsByDayPage(bool reload);
  void LoadChecksPage(bool reload);
  void LoadAnalysisPage(bool reload);
  void cmbSort1Change();
  void cmbSort2Change();
  void cmbSort3Change();
  void SortDetailItems();
  // Runs the page's loader (the batch edits' Enter, the load dispatch).
  void LoadPage(TReportPage page, bool reload);

  // ---- Load dispatch, heading sorts, analysis, resize (Freports_load.cpp) --
  void btnLoadClick();
  void Analyze1Click();
  void FormResize();
  void gridDetailMouseUp(int column);
  void gridTranTotalsMouseUp(int column);
  void gridCCTotalsMouseUp(int column);
  void gridCCTotalsByDayMouseUp(int column);
  void gridTWLChecksMouseUp(int column);
  void gridGFDetailMouseUp(int column);
  void gridGFActivityMouseUp(int column);
  void gridConcordDetailMouseUp(int column);
  void gridConcordTranTotalsMouseUp(int column);
  void gridConcordCCTotalsMouseUp(int column);
  void gridConcordCCTotalsByDayMouseUp(int column);

  // ---- Gift pages (Freports_gift_pages.cpp) ---------------------------------
  // FormCreate's part for the gift pages (their grid sources), run after the
  // report objects exist.
  void FormCreateGiftPages();
  void LoadGFDetailPage(bool reload);
  void LoadGFActivityPage(bool reload);
  void LoadGFLiabilityPage(bool reload);
  void SortGFDetailItems();
  void cmbGFSort1Change();
  void cmbGFSort2Change();
  void cmbGFSort3Change();

  // ---- EFSNet pages (Freports_efsnet_pages.cpp) -----------------------------
  // FormCreate's part for the EFSNet pages (grid sources, the link captions).
  void FormCreateEFSNetPages();
  void ResetConcordConnections();
  void LoadConcordDetailPage(bool reload);
  void LoadConcordTranTotalsPage(bool reload);
  void LoadConcordCCTotalsPage(bool reload);
  void LoadConcordCCTotalsByDayPage(bool reload);
  void cmbConcordDetailSort1Change();
  void cmbConcordDetailSort2Change();
  void cmbConcordDetailSort3Change();
  void lblEFSNetWebSiteClick();

  // ---- Request-file log (Freports_request_log.cpp) --------------------------
  void RequstFileLog1Click();
  void btnLoadReqFileLogClick();

  // ---- Printing and the window's messages (Freports_print.cpp) -------------
  void btnPrintClick(QObject* sender);
  void mnuPrintClick();
  bool ConfirmPrint();
  // Every box the window shows goes through here (caption "Quorlen").
  void ReportMessage(TPromptIcon icon, const std::string& text);

  // Runs a handler; a failure it raises is shown and goes no further, so no
  // exception ever leaves a slot of the window.
  void Guarded(const std::function<void()>& handler);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Freports_build.cpp
  void BuildControls();
  QWidget* BuildPage(TReportPage page);
  void BindPageControls();
  void ConnectSignals();
  void ConnectPageSignals(TReportPage page);

  std::array<TReportPageControls, kReportPageCount> pages_{};
  // The detail grid shows full card numbers (set by each detail load).
  bool showFullNumbers_ = false;

  // -- members added by the load/gift/EFSNet pages
  // The merchant site's address the link labels show (from "Concord.ini").
  std::string merchantSite_;

  // -- members added by printing
};

// The window while it exists (ShowReportsDialog, the unattended report mode).
extern TfrmReports* frmReports;

// The report data module, then the window, prepared and shown modally; both
// freed again in reverse order however it ends.
void ShowReportsDialog();

}  // namespace quorlen
