// The reports window's controls, built from the page table, and the signals
// that run its handlers.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/forms/fixed_pitch_font.h"
#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"
#include "terminal/reports/forms/Freports.h"
#include "terminal/reports/forms/report_grid_model.h"

namespace quorlen {

namespace {

// Joins the three parts into a control's object name: "btn", stem "Detail" and "Filter" give
// "btnDetailFilter". BindPageControls looks controls up under exactly these names, so a changed
// prefix, stem or suffix must be matched by the member's name there. The stem must not be null.
std::string Name(const char* prefix, const char* stem, const char* suffix = "") {
  return std::string(prefix) + stem + suffix;
}

// Hands back the same pointer with its own type, so a control can be created, named and stored in
// one expression. The object name is more than a debugging aid: it is the key findChild uses in
// BindPageControls.
template <class W>
W* NamedControl(W* widget, const std::string& name) {
  widget->setObjectName(QString::fromStdString(name));
  return widget;
}

// The label is made without a parent. It gets one when the row it is added to joins a page's
// layout, and from then on the tab owns it.
QLabel* NewLabel(const std::string& name, const char* caption) {
  return NamedControl(new QLabel(caption), name);
}

// Without items the list starts empty, as the date range, merchant and clerk lists do. The first
// item added to an empty combo box also becomes current and emits currentIndexChanged; nothing is
// connected yet while the controls are being built, so filling a list here runs no handler.
QComboBox* NewList(const std::string& name, const std::vector<std::string>& items = {}) {
  auto* box = NamedControl(new QComboBox, name);
  // Lets the box widen to suit items added after it has been laid out, not just those present when
  // it is first shown.
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (const std::string& item : items) box->addItem(ToQString(item));
  return box;
}

// Three sort lists with their labels "Sort Field", "Sort Field #2", "Sort Field #3".
void AddSortLists(QHBoxLayout* row, const char* prefix, const std::vector<std::string>& items) {
  static const char* const kCaptions[] = {"Sort Field", "Sort Field #2", "Sort Field #3"};
  for (int i = 0; i < 3; ++i) {
    // Names count from 1 while the loop counts from 0: prefix "GFSort" with i = 2 gives
    // "lblGFSort3" and "cmbGFSort3". All three lists get the same items.
    const std::string number = std::to_string(i + 1);
    row->addWidget(NewLabel(std::string("lbl") + prefix + number, kCaptions[i]));
    row->addWidget(NewList(std::string("cmb") + prefix + number, items));
  }
}

// Sets up a read-only grid in which one cell at a time can be selected. The view does not take
// ownership of the model, so the caller has to give the model an owner.
QTableView* NewGrid(const TReportPageInfo& info, TReportGridModel* model) {
  auto* grid = NamedControl(new QTableView, GridName(info.page));
  grid->setModel(model);
  grid->setShowGrid(true);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // Rows are fixed at 18 pixels, room for a single line, so long text must not wrap; the user
  // widens the column instead, which the Interactive mode of the horizontal header allows.
  grid->setWordWrap(false);
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->verticalHeader()->setDefaultSectionSize(18);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid->horizontalHeader()->setDefaultSectionSize(info.defaultColumnWidth);
  // sectionClicked is emitted only by a clickable header, and the heading handlers joined in
  // ConnectSignals depend on it.
  grid->horizontalHeader()->setSectionsClickable(true);
  grid->horizontalHeader()->setHighlightSections(false);
  return grid;
}

}  // namespace

// Builds the window from the outside in: toolbar, category list beside the tabs, status bar, then
// the menu and shortcut actions. It has to finish before BindPageControls, which searches the
// finished widget tree, and that in turn before ConnectSignals, which uses the bound members.
// Keeping the connections last also means that the first tab added and the first list items set no
// handler running.
void TfrmReports::BuildControls() {
  setObjectName("frmReports");
  setWindowTitle(kReportsWindowCaption);
  // The minimize hint is left out, so the window offers only maximize and close. Changing window
  // flags hides a widget that is already showing, so this belongs before the window is shown.
  setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  // The opening size equals the smallest size, so the layout of every page has to fit into 758 by
  // 526.
  setMinimumSize(758, 526);
  resize(758, 526);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* tools = Named(new QToolBar(this), "ToolBar1");
  tools->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // The toolbar takes ownership of each button through addWidget; the returned pointer is kept
  // only for connecting signals. An ampersand in a caption marks the Alt key, so "Pre&view..."
  // answers to Alt+V.
  auto addTool = [&](const char* name, const char* caption, const char* hint) {
    auto* button = Named(new QToolButton, name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setAutoRaise(true);
    button->setMinimumSize(64, 40);
    tools->addWidget(button);
    return button;
  };
  btnLoad = addTool("btnLoad", "&Load", "Load selected report data");
  btnPrint = addTool("btnPrint", "&Print...", "Print displayed data");
  btnPreview = addTool("btnPreview", "Pre&view...", "Preview displayed data");
  btnExit = addTool("btnExit", "E&xit", "Exit reports");
  layout->addWidget(tools);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(2, 2, 2, 2);
  auto* navigation = new QVBoxLayout;
  lblReportCategories = Named(new QLabel("Report Categories"), "lblReportCategories");
  MakeBold(lblReportCategories);
  DCOutBarVertListView1 = Named(new QListWidget, "DCOutBarVertListView1");
  // The category list keeps 120 pixels, and the stretch of 1 given to PageControl below hands the
  // remaining width to the pages.
  DCOutBarVertListView1->setFixedWidth(120);
  navigation->addWidget(lblReportCategories);
  navigation->addWidget(DCOutBarVertListView1);
  body->addLayout(navigation);

  PageControl = Named(new QTabWidget, "PageControl");
  // Tabs are added in PageAt order, so tab p belongs to PageAt(p). Every page is built, the hidden
  // ones included, because BindPageControls expects the controls of all of them.
  for (int p = 0; p < kReportPageCount; ++p) {
    const TReportPageInfo& info = ReportPageInfo(PageAt(p));
    QWidget* tab = BuildPage(info.page);
    PageControl->addTab(tab, info.caption);
  }
  // Both pages have to be in PageControl before their tabs can be hidden, hence after the loop.
  // They start hidden but remain fully built.
  SetPageTabVisible(TReportPage::Analyze, false);
  SetPageTabVisible(TReportPage::RequestFileLog, false);
  body->addWidget(PageControl, 1);
  layout->addLayout(body, 1);

  StatusBar1 = Named(new QStatusBar, "StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  layout->addWidget(StatusBar1);

  PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
  // An action group is exclusive by default, so ticking one mode clears the other. Its parent is
  // the menu, so the two are destroyed together.
  auto* modes = new QActionGroup(PopupMenu1);
  mnuDate = PopupMenu1->addAction(kDateRangeMode);
  mnuDate->setObjectName("mnuDate");
  mnuBatch = PopupMenu1->addAction(kBatchNumbersMode);
  mnuBatch->setObjectName("mnuBatch");
  for (QAction* action : {mnuDate, mnuBatch}) {
    action->setCheckable(true);
    modes->addAction(action);
  }
  // The starting mode agrees with BuildPage, where the filter buttons carry the date range caption
  // and the batch edits are hidden. Change one and the other has to follow.
  mnuDate->setChecked(true);

  // The hidden menu: its commands are reached by their shortcuts only.
  Analyze1 = new QAction("Analyze", this);
  Analyze1->setObjectName("Analyze1");
  Analyze1->setShortcut(QKeySequence("Ctrl+Alt+A"));
  RequstFileLog1 = new QAction("Requst File Log", this);
  RequstFileLog1->setObjectName("RequstFileLog1");
  RequstFileLog1->setShortcut(QKeySequence("Ctrl+Alt+R"));
  // A shortcut works only once its action has been added to a widget. Since these two actions sit
  // in no menu, dropping these calls would leave them out of reach.
  addAction(Analyze1);
  addAction(RequstFileLog1);
}

// Creates one page and records its controls in Page(page), returning the tab for the caller to add
// to PageControl. Controls that a page does not have are not assigned, and ConnectPageSignals
// tests for null on that account. The rows are filled first and then added to the tab's layout,
// which is when their widgets become children of the tab.
QWidget* TfrmReports::BuildPage(TReportPage page) {
  const TReportPageInfo& info = ReportPageInfo(page);
  TReportPageControls& controls = Page(page);
  controls.tab = NamedControl(new QWidget, info.tabName);
  auto* layout = new QVBoxLayout(controls.tab);

  // The log page has no date filter, grid or model. It returns early with only the tab recorded;
  // its own controls are reached through the members that BindPageControls fills.
  if (page == TReportPage::RequestFileLog) {
    auto* row = new QHBoxLayout;
    row->addWidget(NewLabel("lblReqFileLogPassword", "Password"));
    auto* password = NamedControl(new QLineEdit, "txtReqFileLogPassword");
    password->setEchoMode(QLineEdit::Password);
    password->setFont(FixedPitchFont(0, "Courier"));
    // The access value is typed in capitals whatever the keyboard does.
    connect(password, &QLineEdit::textEdited, password, [password](const QString& text) {
      // setText moves the cursor to the end, so the position is saved and put back: typing b
      // between A and C leaves the cursor at 2, and after the text becomes ABC it is still at 2.
      // The handler does not call itself again, because textEdited is emitted for the user's edits
      // and not for setText.
      const int cursor = password->cursorPosition();
      password->setText(text.toUpper());
      password->setCursorPosition(cursor);
    });
    row->addWidget(password);
    auto* load = NamedControl(new QToolButton, "btnLoadReqFileLog");
    load->setText("Load Log");
    row->addWidget(load);
    row->addStretch(1);
    layout->addLayout(row);
    auto* memo = NamedControl(new QPlainTextEdit, "mmoReqFileLog");
    memo->setReadOnly(true);
    memo->setFont(FixedPitchFont(0, "Courier New"));
    // Log lines stay whole, and the horizontal scroll bar reaches the part that does not fit.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(memo, 1);
    return controls.tab;
  }

  auto* filter = new QHBoxLayout;
  // Button pages can switch between a date range and batch numbers, so they get a button here and
  // a batch edit further down. Label pages filter by date only and show the same caption as plain
  // text.
  if (info.filter == TPageFilter::Button) {
    controls.filterButton = NamedControl(new QToolButton, Name("btn", info.stem, "Filter"));
    controls.filterButton->setText(kDateRangeMode);
    controls.filterButton->setAutoRaise(true);
    controls.filterButton->setFixedWidth(kDateFilterButtonWidth);
    filter->addWidget(controls.filterButton);
  } else {
    controls.filterLabel = NewLabel(Name("lbl", info.stem, "DateRange"), kDateRangeMode);
    filter->addWidget(controls.filterLabel);
  }
  controls.dateRange = NewList(Name("cmb", info.stem, "DateRange"));
  controls.dateRange->setMinimumWidth(140);
  filter->addWidget(controls.dateRange);
  if (info.filter == TPageFilter::Button) {
    // Batch mode shows the batch edit where the range list stands.
    controls.batch = NamedControl(new QLineEdit, Name("txt", info.stem, "Batch"));
    // The same minimum width as the range list, so exchanging the two disturbs the row little.
    controls.batch->setMinimumWidth(140);
    // An explicit hide lasts through the later change of parent and the showing of the window, so
    // the edit stays out of sight until code shows it.
    controls.batch->hide();
    // Routes the edit's events through eventFilter below, which can refuse a key press before the
    // edit sees it.
    controls.batch->installEventFilter(this);
    filter->addWidget(controls.batch);
  }
  controls.startLabel = NewLabel(Name("lbl", info.stem, "Start"), "Start");
  // The date pickers carry the "cmb" prefix although they are QDateEdit controls. The type of the
  // matching member decides what findChild looks for, so that member has to be a QDateEdit
  // pointer.
  controls.start = NamedControl(new QDateEdit, Name("cmb", info.stem, "Start"));
  controls.endLabel = NewLabel(Name("lbl", info.stem, "End"), "End");
  controls.end = NamedControl(new QDateEdit, Name("cmb", info.stem, "End"));
  for (QDateEdit* picker : {controls.start, controls.end}) {
    picker->setCalendarPopup(true);
    picker->setDisplayFormat("MM/dd/yyyy");
  }
  filter->addWidget(controls.startLabel);
  filter->addWidget(controls.start);
  filter->addWidget(controls.endLabel);
  filter->addWidget(controls.end);
  filter->addStretch(1);
  layout->addLayout(filter);

  // The merchant, grouping and clerk choices on a row of their own, so the
  // window's smallest size still shows every control whole.
  auto* selectors = new QHBoxLayout;
  // merchantLabel in the page table is an object name, not a caption, and null means that the page
  // has no merchant choice. It is stored whole because it need not follow the stem:
  // lblConcordTranMerchant stands beside cmbConcordDetailMerchant.
  if (info.merchantLabel != nullptr) {
    controls.merchantLabel = NewLabel(info.merchantLabel, "Merchant #");
    controls.merchant = NewList(Name("cmb", info.stem, "Merchant"));
    selectors->addWidget(controls.merchantLabel);
    selectors->addWidget(controls.merchant);
  }
  if (info.hasClerk) {
    controls.clerkLabel = NewLabel(Name("lbl", info.stem, "Clerk"), "Clerk");
    controls.clerk = NewList(Name("cmb", info.stem, "Clerk"));
    selectors->addWidget(controls.clerkLabel);
    selectors->addWidget(controls.clerk);
  }
  // The grouping controls are not kept in the page's record; only their object names lead back to
  // them, through BindPageControls.
  if (page == TReportPage::TranTotals || page == TReportPage::CCTotals) {
    selectors->addWidget(NewLabel(Name("lbl", info.stem, "GroupBy"), "Group By"));
    selectors->addWidget(NewList(Name("cmb", info.stem, "GroupBy"), GroupByItems()));
  }
  if (page == TReportPage::Detail)
    selectors->addWidget(NamedControl(new QCheckBox("Hide Partial Reversals"), "chkDetailHidPartialReversal"));
  selectors->addStretch(1);
  // count() includes the stretch just added. A page without selectors therefore counts 1, and one
  // with just a merchant label and list counts 3. The empty row is deleted while it still belongs
  // to no layout, which avoids a blank gap above the grid.
  if (selectors->count() > 1) {
    layout->addLayout(selectors);
  } else {
    delete selectors;
  }

  auto* choices = new QHBoxLayout;
  // Set when the row gets sort lists, a site link or both, as on the ConcordDetail page. If it
  // ends up false, the row holds nothing but its stretch and is discarded.
  bool hasChoices = true;
  if (page == TReportPage::Detail) {
    AddSortLists(choices, "Sort", DetailSortItems());
  } else if (page == TReportPage::GFDetail) {
    AddSortLists(choices, "GFSort", GFSortItems());
  } else if (page == TReportPage::ConcordDetail) {
    AddSortLists(choices, "ConcordDetailSort", ConcordDetailSortItems());
  } else {
    hasChoices = false;
  }
  // The Label filter kind also marks the pages that show a merchant services link.
  if (info.filter == TPageFilter::Label) {
    hasChoices = true;
    choices->addWidget(NewLabel(Name("lbl", info.stem, "Site"), "Merchant Services Site:"));
    // One page departs from the naming pattern: ConcordTranTotals uses lblEFSNetWebSite, while a
    // stem such as ConcordCCTotals gives lblConcordCCTotalsWebSite. BindPageControls expects both
    // forms.
    const std::string link =
        page == TReportPage::ConcordTranTotals ? std::string("lblEFSNetWebSite") : Name("lbl", info.stem, "WebSite");
    // The label starts without text. linkActivated comes only from an anchor within the label's
    // text, so a click does nothing until such text has been set.
    auto* label = NewLabel(link, "");
    label->setCursor(Qt::PointingHandCursor);
    // Makes the anchor respond to the mouse. QLabel does not open links itself unless told to, so
    // the click arrives as linkActivated and is handled in ConnectSignals.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    choices->addWidget(label);
  }
  choices->addStretch(1);
  if (hasChoices) {
    layout->addLayout(choices);
  } else {
    delete choices;
  }

  // The window owns the model, since a table view does not own the model it is given. Each page
  // with a grid has a model of its own, so loading one page leaves the rows of another alone.
  controls.model = new TReportGridModel(this);
  controls.grid = NewGrid(info, controls.model);
  layout->addWidget(controls.grid, 1);
  return controls.tab;
}

// The named members, found among the controls built from the page table.
void TfrmReports::BindPageControls() {
  // The member's declared type and its name must both match a control anywhere below the window. A
  // misspelt name, a wrong type or a control that was never built leaves null and throws here, at
  // start-up, instead of failing later when a handler uses the member.
  auto find = [this](auto& member, const char* name) {
    using W = std::remove_pointer_t<std::remove_reference_t<decltype(member)>>;
    member = findChild<W*>(name);
    if (member == nullptr) throw std::logic_error(std::string("The reports window has no control ") + name);
  };
// The macro turns the member's identifier into the search name, so the two cannot drift apart. A
// new control needs the same name in three places: its member, the name it is built with and a
// line in this list.
#define QUORLEN_BIND(member) find(member, #member)
  QUORLEN_BIND(TabDetail); QUORLEN_BIND(btnDetailFilter); QUORLEN_BIND(cmbDetailDateRange);
  QUORLEN_BIND(lblDetailStart); QUORLEN_BIND(cmbDetailStart); QUORLEN_BIND(lblDetailEnd);
  QUORLEN_BIND(cmbDetailEnd); QUORLEN_BIND(txtDetailBatch); QUORLEN_BIND(lblDetailMerchant);
  QUORLEN_BIND(cmbDetailMerchant); QUORLEN_BIND(lblSort1); QUORLEN_BIND(cmbSort1); QUORLEN_BIND(lblSort2);
  QUORLEN_BIND(cmbSort2); QUORLEN_BIND(lblSort3); QUORLEN_BIND(cmbSort3);
  QUORLEN_BIND(chkDetailHidPartialReversal); QUORLEN_BIND(gridDetail);

  QUORLEN_BIND(TabTranTotals); QUORLEN_BIND(btnTranTotalsFilter); QUORLEN_BIND(cmbTranTotalsDateRange);
  QUORLEN_BIND(lblTranTotalsStart); QUORLEN_BIND(cmbTranTotalsStart); QUORLEN_BIND(lblTranTotalsEnd);
  QUORLEN_BIND(cmbTranTotalsEnd); QUORLEN_BIND(txtTranTotalsBatch); QUORLEN_BIND(lblTranTotalsMerchant);
  QUORLEN_BIND(cmbTranTotalsMerchant); QUORLEN_BIND(lblTranTotalsGroupBy); QUORLEN_BIND(cmbTranTotalsGroupBy);
  QUORLEN_BIND(gridTranTotals);

  QUORLEN_BIND(TabCCTotals); QUORLEN_BIND(btnCCTotalsFilter); QUORLEN_BIND(cmbCCTotalsDateRange);
  QUORLEN_BIND(lblCCTotalsStart); QUORLEN_BIND(cmbCCTotalsStart); QUORLEN_BIND(lblCCTotalsEnd);
  QUORLEN_BIND(cmbCCTotalsEnd); QUORLEN_BIND(txtCCTotalsBatch); QUORLEN_BIND(lblCCTotalsMerchant);
  QUORLEN_BIND(cmbCCTotalsMerchant); QUORLEN_BIND(lblCCTotalsGroupBy); QUORLEN_BIND(cmbCCTotalsGroupBy);
  QUORLEN_BIND(gridCCTotals);

  QUORLEN_BIND(TabCCTotalsByDay); QUORLEN_BIND(btnCCTotalsByDayFilter); QUORLEN_BIND(cmbCCTotalsByDayDateRange);
  QUORLEN_BIND(lblCCTotalsByDayStart); QUORLEN_BIND(cmbCCTotalsByDayStart); QUORLEN_BIND(lblCCTotalsByDayEnd);
  QUORLEN_BIND(cmbCCTotalsByDayEnd); QUORLEN_BIND(txtCCTotalsByDayBatch); QUORLEN_BIND(lblCCTotalsByDayMerchant);
  QUORLEN_BIND(cmbCCTotalsByDayMerchant); QUORLEN_BIND(gridCCTotalsByDay);

  QUORLEN_BIND(TabTWLChecks); QUORLEN_BIND(btnTWLChecksFilter); QUORLEN_BIND(cmbTWLChecksDateRange);
  QUORLEN_BIND(lblTWLChecksStart); QUORLEN_BIND(cmbTWLChecksStart); QUORLEN_BIND(lblTWLChecksEnd);
  QUORLEN_BIND(cmbTWLChecksEnd); QUORLEN_BIND(txtTWLChecksBatch); QUORLEN_BIND(lblTWLChecksMerchant);
  QUORLEN_BIND(cmbTWLChecksMerchant); QUORLEN_BIND(gridTWLChecks);

  // The tab is tabAnalyze while its controls use the stem Analysis. Tab names come from tabName in
  // the page table and not from the stem, and TabConcordTransTotals beside
  // cmbConcordTranTotalsStart is a similar case.
  QUORLEN_BIND(tabAnalyze); QUORLEN_BIND(btnAnalysisFilter); QUORLEN_BIND(cmbAnalysisDateRange);
  QUORLEN_BIND(lblAnalysisStart); QUORLEN_BIND(cmbAnalysisStart); QUORLEN_BIND(lblAnalysisEnd);
  QUORLEN_BIND(cmbAnalysisEnd); QUORLEN_BIND(txtAnalysisBatch); QUORLEN_BIND(gridAnalysis);

  QUORLEN_BIND(TabGFDetail); QUORLEN_BIND(btnGFDetailFilter); QUORLEN_BIND(cmbGFDetailDateRange);
  QUORLEN_BIND(lblGFDetailStart); QUORLEN_BIND(cmbGFDetailStart); QUORLEN_BIND(lblGFDetailEnd);
  QUORLEN_BIND(cmbGFDetailEnd); QUORLEN_BIND(txtGFDetailBatch); QUORLEN_BIND(lblGFSort1); QUORLEN_BIND(cmbGFSort1);
  QUORLEN_BIND(lblGFSort2); QUORLEN_BIND(cmbGFSort2); QUORLEN_BIND(lblGFSort3); QUORLEN_BIND(cmbGFSort3);
  QUORLEN_BIND(gridGFDetail);

  QUORLEN_BIND(TabGFActivity); QUORLEN_BIND(btnGFActivityFilter); QUORLEN_BIND(cmbGFActivityDateRange);
  QUORLEN_BIND(lblGFActivityStart); QUORLEN_BIND(cmbGFActivityStart); QUORLEN_BIND(lblGFActivityEnd);
  QUORLEN_BIND(cmbGFActivityEnd); QUORLEN_BIND(txtGFActivityBatch); QUORLEN_BIND(gridGFActivity);

  QUORLEN_BIND(TabGFLiability); QUORLEN_BIND(btnGFLiabilityFilter); QUORLEN_BIND(cmbGFLiabilityDateRange);
  QUORLEN_BIND(lblGFLiabilityStart); QUORLEN_BIND(cmbGFLiabilityStart); QUORLEN_BIND(lblGFLiabilityEnd);
  QUORLEN_BIND(cmbGFLiabilityEnd); QUORLEN_BIND(txtGFLiabilityBatch); QUORLEN_BIND(gridGFLiability);

  QUORLEN_BIND(tabRequestFileLog); QUORLEN_BIND(lblReqFileLogPassword); QUORLEN_BIND(txtReqFileLogPassword);
  QUORLEN_BIND(btnLoadReqFileLog); QUORLEN_BIND(mmoReqFileLog);

  // From here on the pages have a date range label in place of the filter button, and no batch
  // edit to bind.
  QUORLEN_BIND(TabConcordDetail); QUORLEN_BIND(lblConcordDetailDateRange); QUORLEN_BIND(cmbConcordDetailDateRange);
  QUORLEN_BIND(lblConcordDetailStart); QUORLEN_BIND(cmbConcordDetailStart); QUORLEN_BIND(lblConcordDetailEnd);
  QUORLEN_BIND(cmbConcordDetailEnd); QUORLEN_BIND(lblConcordTranMerchant); QUORLEN_BIND(cmbConcordDetailMerchant);
  QUORLEN_BIND(lblConcordDetailSort1); QUORLEN_BIND(cmbConcordDetailSort1); QUORLEN_BIND(lblConcordDetailSort2);
  QUORLEN_BIND(cmbConcordDetailSort2); QUORLEN_BIND(lblConcordDetailSort3); QUORLEN_BIND(cmbConcordDetailSort3);
  QUORLEN_BIND(lblConcordDetailSite); QUORLEN_BIND(lblConcordDetailWebSite); QUORLEN_BIND(gridConcordDetail);

  QUORLEN_BIND(TabConcordTransTotals); QUORLEN_BIND(lblConcordTranTotalsDateRange);
  QUORLEN_BIND(cmbConcordTranTotalsDateRange); QUORLEN_BIND(lblConcordTranTotalsStart);
  QUORLEN_BIND(cmbConcordTranTotalsStart); QUORLEN_BIND(lblConcordTranTotalsEnd); QUORLEN_BIND(cmbConcordTranTotalsEnd);
  QUORLEN_BIND(lblConcordTranTotalsMerchant); QUORLEN_BIND(cmbConcordTranTotalsMerchant);
  QUORLEN_BIND(lblConcordTranTotalsClerk); QUORLEN_BIND(cmbConcordTranTotalsClerk);
  QUORLEN_BIND(lblConcordTranTotalsSite); QUORLEN_BIND(lblEFSNetWebSite); QUORLEN_BIND(gridConcordTranTotals);

  QUORLEN_BIND(TabConcordCCTotals); QUORLEN_BIND(lblConcordCCTotalsDateRange);
  QUORLEN_BIND(cmbConcordCCTotalsDateRange); QUORLEN_BIND(lblConcordCCTotalsStart);
  QUORLEN_BIND(cmbConcordCCTotalsStart); QUORLEN_BIND(lblConcordCCTotalsEnd); QUORLEN_BIND(cmbConcordCCTotalsEnd);
  QUORLEN_BIND(lblConcordCCTotalsMerchant); QUORLEN_BIND(cmbConcordCCTotalsMerchant);
  QUORLEN_BIND(lblConcordCCTotalsClerk); QUORLEN_BIND(cmbConcordCCTotalsClerk); QUORLEN_BIND(lblConcordCCTotalsSite);
  QUORLEN_BIND(lblConcordCCTotalsWebSite); QUORLEN_BIND(gridConcordCCTotals);

  QUORLEN_BIND(TabConcordCCTotalsByDay); QUORLEN_BIND(lblConcordCCTotalsByDayDateRange);
  QUORLEN_BIND(cmbConcordCCTotalsByDayDateRange); QUORLEN_BIND(lblConcordCCTotalsByDayStart);
  QUORLEN_BIND(cmbConcordCCTotalsByDayStart); QUORLEN_BIND(lblConcordCCTotalsByDayEnd);
  QUORLEN_BIND(cmbConcordCCTotalsByDayEnd); QUORLEN_BIND(lblConcordCCTotalsByDayMerchant);
  QUORLEN_BIND(cmbConcordCCTotalsByDayMerchant); QUORLEN_BIND(lblConcordCCTotalsByDayClerk);
  QUORLEN_BIND(cmbConcordCCTotalsByDayClerk); QUORLEN_BIND(lblConcordCCTotalsByDaySite);
  QUORLEN_BIND(lblConcordCCTotalsByDayWebSite); QUORLEN_BIND(gridConcordCCTotalsByDay);
#undef QUORLEN_BIND
}

// Dereferences the bound members, so BindPageControls must have succeeded first. It should run
// once per window, since a repeated connect would make each handler run twice for one signal.
void TfrmReports::ConnectSignals() {
  // Turns a handler without parameters into a slot that runs it through Guarded. Qt lets a slot
  // take fewer arguments than its signal sends, so the checked state, index or link text is simply
  // dropped. The handler is captured by value because the slot outlives this call.
  auto guarded = [this](auto handler) { return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); }; };
  connect(btnLoad, &QToolButton::clicked, this, guarded(&TfrmReports::btnLoadClick));
  // Print and preview share one handler, which tells them apart by the button passed in.
  connect(btnPrint, &QToolButton::clicked, this, [this] { Guarded([this] { btnPrintClick(btnPrint); }); });
  connect(btnPreview, &QToolButton::clicked, this, [this] { Guarded([this] { btnPrintClick(btnPreview); }); });
  connect(btnExit, &QToolButton::clicked, this, guarded(&TfrmReports::btnExitClick));
  // The signal delivers an item, whereas the handler works with its position, so the row is looked
  // up at the time of the click.
  connect(DCOutBarVertListView1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    Guarded([this, item] { DCOutBarVertListView1ButtonClick(DCOutBarVertListView1->row(item)); });
  });
  // currentChanged is also emitted when code switches the page, so PageControlChange runs then as
  // well as on a user's click.
  connect(PageControl, &QTabWidget::currentChanged, this, guarded(&TfrmReports::PageControlChange));
  // triggered follows the user's choice and not setChecked, so ticking a mode from code does not
  // run mnuFilterClick.
  for (QAction* action : {mnuDate, mnuBatch})
    connect(action, &QAction::triggered, this, [this, action] { Guarded([this, action] { mnuFilterClick(action); }); });
  connect(Analyze1, &QAction::triggered, this, guarded(&TfrmReports::Analyze1Click));
  connect(RequstFileLog1, &QAction::triggered, this, guarded(&TfrmReports::RequstFileLog1Click));
  connect(btnLoadReqFileLog, &QToolButton::clicked, this, guarded(&TfrmReports::btnLoadReqFileLogClick));
  connect(chkDetailHidPartialReversal, &QCheckBox::toggled, this,
          guarded(&TfrmReports::chkDetailHidPartialReversalClick));

  using TChange = void (TfrmReports::*)();
  // These lists each have a handler of their own. The signal used is currentIndexChanged, which
  // code can also cause: clearing a filled list or adding the first item to an empty one runs the
  // handler too.
  const std::pair<QComboBox*, TChange> lists[] = {
      {cmbSort1, &TfrmReports::cmbSort1Change},
      {cmbSort2, &TfrmReports::cmbSort2Change},
      {cmbSort3, &TfrmReports::cmbSort3Change},
      {cmbGFSort1, &TfrmReports::cmbGFSort1Change},
      {cmbGFSort2, &TfrmReports::cmbGFSort2Change},
      {cmbGFSort3, &TfrmReports::cmbGFSort3Change},
      {cmbConcordDetailSort1, &TfrmReports::cmbConcordDetailSort1Change},
      {cmbConcordDetailSort2, &TfrmReports::cmbConcordDetailSort2Change},
      {cmbConcordDetailSort3, &TfrmReports::cmbConcordDetailSort3Change},
      {cmbConcordDetailMerchant, &TfrmReports::cmbConcordDetailMerchantChange},
      {cmbConcordTranTotalsMerchant, &TfrmReports::cmbConcordTranTotalsMerchantChange},
      {cmbConcordCCTotalsMerchant, &TfrmReports::cmbConcordCCTotalsMerchantChange},
      {cmbConcordCCTotalsByDayMerchant, &TfrmReports::cmbConcordCCTotalsByDayMerchantChange},
  };
  for (const auto& [box, handler] : lists) connect(box, &QComboBox::currentIndexChanged, this, guarded(handler));
  // The clerk lists share GroupByChange with the two grouping lists; the box passed along
  // identifies the source.
  for (QComboBox* box : {cmbTranTotalsGroupBy, cmbCCTotalsGroupBy, cmbConcordTranTotalsClerk,
                         cmbConcordCCTotalsClerk, cmbConcordCCTotalsByDayClerk})
    connect(box, &QComboBox::currentIndexChanged, this, [this, box] { Guarded([this, box] { GroupByChange(box); }); });
  // Only the pages with a filter button are joined here. The Concord merchant lists have separate
  // handlers in the table above and must not be added, or a change would run two handlers.
  for (QComboBox* box :
       {cmbDetailMerchant, cmbTranTotalsMerchant, cmbCCTotalsMerchant, cmbCCTotalsByDayMerchant, cmbTWLChecksMerchant})
    connect(box, &QComboBox::currentIndexChanged, this,
            [this, box] { Guarded([this, box] { MerchantIDChange(box); }); });
  for (QLabel* link : {lblConcordDetailWebSite, lblEFSNetWebSite, lblConcordCCTotalsWebSite,
                       lblConcordCCTotalsByDayWebSite})
    connect(link, &QLabel::linkActivated, this, guarded(&TfrmReports::lblEFSNetWebSiteClick));

  using THeadingClick = void (TfrmReports::*)(int);
  // gridAnalysis and gridGFLiability are absent, so clicking their headings runs no handler. The
  // column passed on is the logical index, which stays the same if the columns are shown in
  // another order.
  const std::pair<QTableView*, THeadingClick> headings[] = {
      {gridDetail, &TfrmReports::gridDetailMouseUp},
      {gridTranTotals, &TfrmReports::gridTranTotalsMouseUp},
      {gridCCTotals, &TfrmReports::gridCCTotalsMouseUp},
      {gridCCTotalsByDay, &TfrmReports::gridCCTotalsByDayMouseUp},
      {gridTWLChecks, &TfrmReports::gridTWLChecksMouseUp},
      {gridGFDetail, &TfrmReports::gridGFDetailMouseUp},
      {gridGFActivity, &TfrmReports::gridGFActivityMouseUp},
      {gridConcordDetail, &TfrmReports::gridConcordDetailMouseUp},
      {gridConcordTranTotals, &TfrmReports::gridConcordTranTotalsMouseUp},
      {gridConcordCCTotals, &TfrmReports::gridConcordCCTotalsMouseUp},
      {gridConcordCCTotalsByDay, &TfrmReports::gridConcordCCTotalsByDayMouseUp},
  };
  // The init capture copies the handler into a variable of its own, because capturing a structured
  // binding directly is not allowed in C++17.
  for (const auto& [grid, handler] : headings)
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, handler = handler](int column) { Guarded([this, handler, column] { (this->*handler)(column); }); });

  for (int p = 0; p < kReportPageCount; ++p) ConnectPageSignals(PageAt(p));
}

// Joins the filter controls by way of the page's record, so no page needs to be named. For the log
// page every test fails and nothing is connected.
void TfrmReports::ConnectPageSignals(TReportPage page) {
  TReportPageControls& controls = Page(page);
  if (controls.filterButton != nullptr) {
    QToolButton* button = controls.filterButton;
    connect(button, &QToolButton::clicked, this, [this, button] { Guarded([this, button] { btnFilterClick(button); }); });
  }
  if (controls.dateRange != nullptr)
    connect(controls.dateRange, &QComboBox::currentIndexChanged, this,
            [this, page] { Guarded([this, page] { DateRangeChange(page); }); });
  // dateChanged is emitted for dates set by code as well as by the user, so DateFieldChange must
  // expect both. The same holds for textChanged on the batch edit below.
  for (QDateEdit* picker : {controls.start, controls.end}) {
    if (picker == nullptr) continue;
    connect(picker, &QDateEdit::dateChanged, this, [this, picker] { Guarded([this, picker] { DateFieldChange(picker); }); });
  }
  if (controls.batch != nullptr) {
    QLineEdit* edit = controls.batch;
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { Guarded([this, edit] { txtFilterBatchChange(edit); }); });
  }
}

// Screens the keys typed into the batch edits. Returning true stops the event before the edit
// receives it; events other than key presses, and those of other watched objects, go on to
// QDialog.
bool TfrmReports::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    for (const TReportPageControls& controls : pages_) {
      if (controls.batch == nullptr || controls.batch != watched) continue;
      const auto* key = static_cast<QKeyEvent*>(event);
      // Starts as false so that the key still reaches the edit if the check does not complete. The
      // lambda captures by reference, which works because the result is read right after Guarded
      // returns.
      bool swallowed = false;
      Guarded([&] { swallowed = txtFilterBatchCharsOnly(controls.batch, key->key(), key->text()); });
      return swallowed;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The base class handles the event before FormResize runs. A hidden widget gets its resize event
// only when it is about to be shown, so the resize in BuildControls does not call FormResize
// halfway through construction as long as the window is still hidden.
void TfrmReports::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Guarded([this] { FormResize(); });
}

}  // namespace quorlen
