/*
 * Builds the terminal's main window and carries it from start to shutdown. The constructor creates
 * the menus, tool bar, navigation bar, pages and status bar, wires them, and then runs FormCreate,
 * which loads settings and pick lists, checks for the server and queues the log-in. Controls are
 * found again by object name, so the names in the page table and in the lookups must agree. The
 * checked item of the Transaction menu marks the current transaction, and the title and focus
 * methods read it from there. FormDestroy undoes the start-up and writes the pick lists back.
 */
#include "terminal/shell/forms/Fterminal.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "common/base/qv_constants.h"
#include "common/forms/Fabout.h"
#include "common/forms/form_controls.h"
#include "common/settings/settings_helpers.h"
#include "common/users/security.h"
#include "platform/prompt.h"
#include "platform/system_root.h"
#include "terminal/devices/forms/FMICRScan.h"
#include "terminal/devices/pin_pad_device.h"
#include "terminal/receipts/print_receipt.h"
#include "terminal/shell/current_user.h"
#include "terminal/shell/forms/Fclienterror.h"
#include "terminal/shell/forms/Fsettle.h"
#include "terminal/shell/forms/Fsetup.h"
#include "terminal/shell/forms/form_strings.h"
#include "terminal/shell/forms/header_panel.h"
#include "terminal/shell/forms/transaction_page_builder.h"
#include "terminal/shell/pick_lists.h"
#include "terminal/shell/terminal_entry_points.h"
#include "terminal/shell/terminal_numbers.h"
#include "terminal/shell/terminal_start.h"
#include "terminal/shell/terminal_texts.h"
#include "terminal/shell/transaction_pages.h"

namespace quorlen {

namespace {

constexpr int kNavigationWidth = 170;
// Milliseconds, so two seconds. SetSwipeInterval falls back to it when the settings hold no
// positive delay.
constexpr int kSwipeInterval = 2000;

// The heading items of the Transaction menu; the credit heading's caption ends
// in thirteen blanks.
constexpr const char* kCreditHeading = "Credit Card Transactions             ";
constexpr const char* kGiftHeading = "Gift Card Transactions";

// The name becomes the button's object name, which is how BuildToolBar and the command handlers
// find the button later.
struct TToolButtonSpec {
  const char* name;
  const char* caption;
  const char* hint;
};

// The buttons appear in this order. A renamed entry must also be renamed in the Control() lookups,
// for example "btnReceipt" in BuildToolBar and in mnuPrintReceiptClick.
constexpr TToolButtonSpec kToolButtons[] = {
    {"btnReceipt", "Receipt", "Print the receipt of the last transaction"},
    {"btnClear", "Clear", "Clear the page"},
    {"btnReports", "Reports", "Reports"},
    {"btnTransLookup", "Lookup", "Transaction look-up"},
    {"btnSettle", "Settlement", "Settlement"},
};

}  // namespace

// The order matters: wiring needs the finished controls, and FormCreate comes last because it
// fills those controls and can already show dialogs or end the program.
TfrmTerminal::TfrmTerminal(QWidget* parent) : QMainWindow(parent) {
  setObjectName("frmTerminal");
  setWindowTitle(kTerminalTitle);
  BuildForm();
  WireNavigation();
  WireInput();
  FormCreate();
}

// Runs while the members and child widgets still exist, which FormDestroy needs. Its destroyed_
// flag makes a second call harmless.
TfrmTerminal::~TfrmTerminal() { FormDestroy(); }

// ---- The form -----------------------------------------------------------------

void TfrmTerminal::BuildForm() {
  // Menus come first: the tool bar connects to "mnuTransLookup" and the Process button below
  // connects to "mnuProcess", and both are looked up by name.
  BuildMenus();
  BuildToolBar();

  auto* central = Named(new QWidget(this), "pnlMain");
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(BuildNavigationBar());

  auto* right = new QVBoxLayout;
  right->setContentsMargins(8, 0, 8, 8);
  header_ = Named(new THeaderPanel(Q(TransactionPages()[0].headerCaption), central), "DCOutHeader");
  header_->SetImageIndex(0);
  header_->setFixedHeight(40);
  auto* headerRow = new QHBoxLayout(header_);
  headerRow->addStretch();
  auto* lblBeta = Named(new QLabel("BETA", header_), "lblBeta");
  auto* lblBetaVersion = Named(new QLabel(Q(std::string("Version ") + VersionFull), header_), "lblBetaVersion");
  for (QLabel* label : {lblBeta, lblBetaVersion}) {
    label->setStyleSheet("color: yellow");
    headerRow->addWidget(label);
  }
  right->addWidget(header_);

  pageControl_ = Named(new QTabWidget(central), "PageControl");
  // Without its tab bar the control offers no tabs to click, so a page changes only when code
  // selects it.
  pageControl_->tabBar()->hide();
  pageControl_->setDocumentMode(true);
  BuildTransactionPages(pageControl_);
  // Measured after the pages are built, since the size hint depends on them. Width and height are
  // compared separately with the standard page size and the larger of each is kept, so a big page
  // can widen the control without changing its height.
  pageControl_->setFixedSize(pageControl_->sizeHint().expandedTo(QSize(kPageWidth, kPageHeight)));
  right->addWidget(pageControl_);
  right->addStretch();
  row->addLayout(right);
  setCentralWidget(central);

  // There is a single Process button for the whole window. It starts on the sheet of page 0, which
  // must exist by now, and PlaceProcessButton moves it to other pages. Clicking it triggers the
  // menu action, so button, F12 and menu all end in mnuProcessClick.
  btnProcess_ = Named(new QPushButton("[F12] Process", TabSheet(0)), "btnProcess");
  btnProcess_->setFixedSize(110, 28);
  MakeBold(btnProcess_);
  connect(btnProcess_, &QPushButton::clicked, Item("mnuProcess"), &QAction::trigger);

  auto* bar = Named(new QStatusBar(this), "StatusBar");
  auto* hint = Named(new QLabel(bar), "StatusHint");
  auto* user = Named(new QLabel(bar), "StatusUser");
  user->setMinimumWidth(220);
  auto* server = Named(new QLabel(bar), "StatusServer");
  // The stretch of 1 gives the hint all the spare width. The two permanent widgets sit at the
  // right, where temporary status messages do not cover them.
  bar->addWidget(hint, 1);
  bar->addPermanentWidget(server);
  bar->addPermanentWidget(user);
  setStatusBar(bar);

  timerSwipe_ = Named(new QTimer(this), "TimerSwipe");
  // Fires once for each start and does not repeat. The interval set next holds until
  // SetSwipeInterval has settings to read.
  timerSwipe_->setSingleShot(true);
  timerSwipe_->setInterval(kSwipeInterval);
}

// The window, not the menu, is the parent of the action, so Item() finds it by name and it lives
// as long as the window.
QAction* TfrmTerminal::AddItem(QMenu* menu, const char* name, const char* caption) {
  auto* item = Named(new QAction(caption, this), name);
  menu->addAction(item);
  return item;
}

void TfrmTerminal::BuildMenus() {
  QMenuBar* bar = menuBar();
  QMenu* file = Named(bar->addMenu("&File"), "mnuFile");
  connect(AddItem(file, "mnuPrintReceipt", "&Print Receipt"), &QAction::triggered, this,
          &TfrmTerminal::mnuPrintReceiptClick);
  file->addSeparator();
  connect(AddItem(file, "mnuSetup", "&Setup..."), &QAction::triggered, this, &TfrmTerminal::mnuSetupClick);
  AddItem(file, "mnuQuorlenServer", "&Quorlen Server");
  connect(AddItem(file, "mnuSecurity", "&Log Off"), &QAction::triggered, this, &TfrmTerminal::mnuSecurityClick);
  file->addSeparator();
  connect(AddItem(file, "mnuExit", "E&xit"), &QAction::triggered, this, &TfrmTerminal::mnuExitClick);

  QMenu* transactions = Named(bar->addMenu("&Transaction"), "mnuTransaction");
  // Items follow TransactionMenuOrder, not the page index. A heading is inserted just before page
  // 0 and just before page 10, so each of these must be the first of its section in that order.
  // The order must also hold every page, because UncheckTransactionItems uses each page's item
  // without a null test.
  for (const int index : TransactionMenuOrder()) {
    const TTransactionPage& page = TransactionPages()[static_cast<std::size_t>(index)];
    if (index == 0 || index == 10) {
      // The section headings: disabled items that show their header bar.
      const bool credit = index == 0;
      if (!credit) Named(transactions->addSeparator(), "mnuTranDivider");
      auto* heading = Named(new QWidgetAction(this), credit ? "CreditCardTransactions1" : "mnuGiftCardTransactions");
      heading->setText(credit ? kCreditHeading : kGiftHeading);
      auto* panel = Named(new THeaderPanel(credit ? "Credit Card Transactions" : kGiftHeading),
                          credit ? "hdrMenuCredit" : "hdrMenuGift");
      panel->setFixedHeight(24);
      // The action takes ownership of the panel, which is why the panel is made without a parent.
      heading->setDefaultWidget(panel);
      heading->setEnabled(false);
      transactions->addAction(heading);
    }
    QAction* item = AddItem(transactions, page.menuItem.c_str(), page.menuCaption.c_str());
    item->setCheckable(true);
    // GetTransactionTitle reads this tag back together with the item's text.
    item->setProperty("tag", page.tag);
    if (!page.shortCut.empty()) item->setShortcut(QKeySequence(Q(page.shortCut)));
  }
  transactions->addSeparator();
  QAction* process = AddItem(transactions, "mnuProcess", "Proce&ss");
  process->setShortcut(QKeySequence(Qt::Key_F12));
  connect(process, &QAction::triggered, this, &TfrmTerminal::mnuProcessClick);
  QAction* clear = AddItem(transactions, "mnuClear", "&Clear");
  // The sender goes along with the call: the menu action here, the button from the tool bar, and
  // nothing when FormCreate clears the pages.
  connect(clear, &QAction::triggered, this, [this, clear] { mnuClearClick(clear); });

  QMenu* reports = Named(bar->addMenu("Rep&orts"), "mnuReportsMenu");
  connect(AddItem(reports, "mnuReports", "&Reports..."), &QAction::triggered, this, &TfrmTerminal::mnuReportsClick);
  AddItem(reports, "mnuTransLookup", "Transaction &Lookup...");
  connect(AddItem(reports, "mnuSettle", "&Settlement..."), &QAction::triggered, this, &TfrmTerminal::mnuSettleClick);

  QMenu* help = Named(bar->addMenu("&Help"), "mnuHelp");
  AddItem(help, "QuorlenHelp1", "Quorlen &Help");
  AddItem(help, "mnuCheckforupdate", "&Check for update...");
  help->addSeparator();
  connect(AddItem(help, "mnuAbout", "&About..."), &QAction::triggered, this, &TfrmTerminal::mnuAboutClick);
}

void TfrmTerminal::BuildToolBar() {
  auto* bar = Named(new QToolBar(this), "ToolBar1");
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (const TToolButtonSpec& spec : kToolButtons) {
    auto* button = Named(new QToolButton(bar), spec.name);
    button->setText(spec.caption);
    button->setToolTip(spec.hint);
    button->setMinimumWidth(80);
    bar->addWidget(button);
  }
  addToolBar(Qt::TopToolBarArea, bar);
  // The buttons share their menu items' handlers.
  connect(Control<QToolButton>("btnReceipt"), &QToolButton::clicked, this, &TfrmTerminal::mnuPrintReceiptClick);
  connect(Control<QToolButton>("btnReports"), &QToolButton::clicked, this, &TfrmTerminal::mnuReportsClick);
  connect(Control<QToolButton>("btnSettle"), &QToolButton::clicked, this, &TfrmTerminal::mnuSettleClick);
  connect(Control<QToolButton>("btnClear"), &QToolButton::clicked, this,
          [this] { mnuClearClick(Control("btnClear")); });
  // Triggers the menu action instead of a handler, so the button does whatever is connected to
  // that action.
  connect(Control<QToolButton>("btnTransLookup"), &QToolButton::clicked, Item("mnuTransLookup"), &QAction::trigger);
}

QWidget* TfrmTerminal::BuildNavigationBar() {
  auto* bar = Named(new QToolBox(this), "DCOutBar");
  bar->setFixedWidth(kNavigationWidth);
  struct Group {
    const char* group;
    const char* list;
    const char* caption;
  };
  const Group groups[] = {{"DCOBarGroupCredit", "DCOBVertListViewCredit", "Credit Cards"},
                          {"DCOBarGroupGift", "DCOBVertListViewGift", "Gift Cards"}};
  // The loop index is also the group number in the page table: 0 for credit, 1 for gift. Each list
  // keeps the order of TransactionMenuOrder, so row 0 of the gift list is the first page in that
  // order whose group is 1.
  for (int g = 0; g < 2; ++g) {
    auto* group = Named(new QWidget(bar), groups[g].group);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = Named(new QListWidget(group), groups[g].list);
    for (const int index : TransactionMenuOrder()) {
      const TTransactionPage& page = TransactionPages()[static_cast<std::size_t>(index)];
      if (page.group == g) list->addItem(Q(page.barCaption));
    }
    layout->addWidget(list);
    bar->addItem(group, groups[g].caption);
  }
  return bar;
}

// Gives null when no action has that name.
QAction* TfrmTerminal::Item(const char* name) const { return findChild<QAction*>(name); }

// Turns a page index into its menu action by way of the page table. An index outside the table,
// such as -1 or the table's size, gives null.
QAction* TfrmTerminal::TransactionItem(int page) const {
  if (page < 0 || page >= static_cast<int>(TransactionPages().size())) return nullptr;
  return Item(TransactionPages()[static_cast<std::size_t>(page)].menuItem.c_str());
}

// The same lookup for the page's sheet, with the same null for an index outside the table. It
// finds nothing until BuildTransactionPages has run.
QWidget* TfrmTerminal::TabSheet(int page) const {
  if (page < 0 || page >= static_cast<int>(TransactionPages().size())) return nullptr;
  return Control(TransactionPages()[static_cast<std::size_t>(page)].tabSheet.c_str());
}

// ---- Creation and destruction ---------------------------------------------------

void TfrmTerminal::FormCreate() {
  // The window owns the log and the rest of the program gets a plain pointer to it. It is set
  // before anything else so that all later steps can use it.
  eventLog_ = std::make_unique<TSysEventLog>("Quorlen Client");
  SetSysEventLog(eventLog_.get());
  // In report mode the report is printed and start-up stops here. Settings, CardUtil and the pick
  // lists are then never loaded, and FormDestroy skips the steps that belong to them. The exit
  // code is 0 when printing succeeded and 1 when it failed.
  ReportMode = IsReportMode(SwitchScanArguments());
  if (ReportMode) {
    exitCode_ = TerminalEntryPoints().PrintReportFromCommandLine() ? 0 : 1;
    terminated_ = true;
    return;
  }

  Settings = std::make_unique<TVSKKDRini>(false);
  QCoreApplication::processEvents();

  PlaceProcessButtonUnder(0);

  pageControl_->setCurrentWidget(TabSheet(0));
  Control<QToolBox>("DCOutBar")->setCurrentIndex(0);
  for (const char* list : {"DCOBVertListViewCredit", "DCOBVertListViewGift"}) {
    // Clicking a list entry then leaves the keyboard focus where it was, in the fields of the
    // page.
    Control(list)->setFocusPolicy(Qt::NoFocus);
  }

  Control<QComboBox>("cmbGFMultiType")->setCurrentText("List");
  Control<QTableWidget>("gridGFMultiList")->setHorizontalHeaderLabels({"Account", "Amount"});

  CardUtil = std::make_unique<TCCUtil>();
  // Must come before the server check. When that check ends the program, FormDestroy still saves
  // both lists, and lists that were never loaded would replace the saved files.
  LoadPickLists();
  RememberZip();
  RememberClerk();

  CheckServerPresent();
  // Exit in the server-not-found dialog ends the program here.
  if (terminated_) return;
  StartServer();

  UpdateReceiptButtons();
  mnuClearClick();
  SetSwipeInterval();
  ApplyColors();

  Control("lblBeta")->hide();
  Control("lblBetaVersion")->hide();

  if (Settings->UseLocalModem) TSecurity::ValidateAndConvert();

  ResetCurrentUser();
  // Queued, so the log-in starts from the event loop after the constructor has returned, not in
  // the middle of building the window.
  QMetaObject::invokeMethod(this, [this] { UserLogIn(); }, Qt::QueuedConnection);
}

void TfrmTerminal::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // A report run loaded no lists and opened no devices here, so there is nothing to save or close.
  if (!ReportMode) {
    if (Settings) AskServerToShutDown(*Settings);
    TPINPadDevice pad;
    // winId() would create a native window if there were none yet. The attribute is tested first,
    // so a window that was never created passes 0 instead.
    pad.PINDevice_Close(testAttribute(Qt::WA_WState_Created) ? static_cast<TDeviceWindow>(winId()) : 0);
    CloseCheckImager();
    SavePickLists();
  }
  // Released only now, because asking the server to shut down reads the settings.
  Settings.reset();
  CardUtil.reset();
  ResultAtTheEnd();
  // The shared pointer is cleared before the log is freed, so nobody is left holding a dead
  // object. Both come after ResultAtTheEnd, which can still use the log.
  SetSysEventLog(nullptr);
  eventLog_.reset();
}

void TfrmTerminal::TerminateApplication() {
  // FormCreate tests this flag right after the server check and skips the rest of the start-up.
  terminated_ = true;
  // Queued, so that it also ends a loop that has not started yet.
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  close();
}

void TfrmTerminal::LoadPickLists() {
  ZipList = LoadPickList(PickListPath(kZipListFile));
  ClerkList = LoadPickList(PickListPath(kClerkListFile));
}

void TfrmTerminal::SavePickLists() {
  // A list that cannot be written is lost for this run only; the window
  // still closes, and the result file is still written.
  for (const auto& [file, list] : {std::pair{kZipListFile, &ZipList}, std::pair{kClerkListFile, &ClerkList}}) {
    const std::string path = PickListPath(file);
    // A failed list only brings a warning and the loop goes on, so a zip list that cannot be
    // written does not keep the clerk list from being saved.
    if (!SavePickList(path, *list)) ShowWarning("The list could not be saved to " + path + ".", kTerminalTitle);
  }
}

void TfrmTerminal::SetSwipeInterval() {
  // A delay of 1500 gives 1500 milliseconds; 0 or a negative value gives the default of 2000.
  // Settings must be loaded before this is called.
  timerSwipe_->setInterval(Settings->CreditCardDelay > 0 ? Settings->CreditCardDelay : kSwipeInterval);
}

// ---- Server presence ----------------------------------------------------------------

bool TfrmTerminal::CheckServerPresent() {
  // The check itself lives in a free function, which reaches the window's dialogs and its shutdown
  // through these three callbacks. FormCreate ignores the returned value and looks at terminated_,
  // which the terminate step sets.
  TServerPresenceSteps steps;
  steps.showClientError = [this] { return ShowClientError(); };
  steps.showTransactionFolderSetup = [this] { ShowTransactionFolderSetup(); };
  steps.terminate = [this] { TerminateApplication(); };
  return quorlen::CheckServerPresent(Settings, steps);
}

// The quorlen:: prefix is needed: without it the method would find itself and call itself without
// end. The same holds for the dialog methods at the end.
char TfrmTerminal::ShowClientError() { return quorlen::ShowClientError(); }

// ---- Shared operations ---------------------------------------------------------------

void TfrmTerminal::UncheckTransactionItems() {
  for (std::size_t page = 0; page < TransactionPages().size(); ++page) {
    TransactionItem(static_cast<int>(page))->setChecked(false);
  }
}

std::string TfrmTerminal::GetTransactionTitle() const {
  // Takes the first checked item in page order and builds the title from its text and tag. With no
  // item checked the title is empty.
  for (std::size_t page = 0; page < TransactionPages().size(); ++page) {
    const QAction* item = TransactionItem(static_cast<int>(page));
    if (item->isChecked()) return TransactionTitleOf(item->text().toStdString(), item->property("tag").toInt());
  }
  return {};
}

void TfrmTerminal::ShowValidationError(const std::string& text) {
  CurrentPrompt()->Ask({TPromptIcon::Warning, TPromptButtons::Ok, "Validation Error", text});
}

void TfrmTerminal::FocusFirstField() {
  constexpr int kPurchase = 0;
  // The checked menu item, not the visible tab, decides which page gets the focus. With none
  // checked the focus stays where it is.
  for (std::size_t index = 0; index < TransactionPages().size(); ++index) {
    const int page = static_cast<int>(index);
    if (!TransactionItem(page)->isChecked()) continue;
    std::string name = TransactionPages()[index].focusBox;
    if (page == kCheckPage) {
      // On the check page the first field depends on the verification type: the check type box for
      // electronic checks, otherwise the amount. Before the settings are loaded it is the amount.
      name = Settings && Settings->CheckVerificationType == kElectronicCheckType ? "cmbECheckCheckType" : "txtCheckAmt";
    }
    if (page == kMultipleIssuePage) name = "cmbGFMultiType";
    QWidget* box = Control(name.c_str());
    // Only the purchase page is tested first. If its box is hidden or disabled, or its sheet is
    // disabled, the focus is left alone and no other field is tried. isVisible() is also false
    // while a parent is hidden.
    if (page == kPurchase && !(box->isVisible() && box->isEnabled() && TabSheet(page)->isEnabled())) return;
    box->setFocus();
    return;
  }
}

// Adds up the offsets from the control to its tab sheet, leaving out the sheet's own position. A
// box at (10, 20) inside a frame at (30, 40) gives (40, 60). The walk stops at the first widget
// whose name starts with "tab", so no container inside a sheet may have such a name.
QPoint TfrmTerminal::PagePosition(const QWidget* control) {
  QPoint position;
  for (const QWidget* w = control; w && !w->objectName().startsWith("tab"); w = w->parentWidget()) {
    position += w->pos();
  }
  return position;
}

void TfrmTerminal::PlaceProcessButton(QWidget* page, int left, int top) {
  // Changing the parent hides a widget in Qt, so the button must be shown again. On the same page
  // it is only moved.
  if (btnProcess_->parentWidget() != page) {
    btnProcess_->setParent(page);
    btnProcess_->show();
  }
  btnProcess_->move(left, top);
  // Keeps the other controls of the sheet from covering the button.
  btnProcess_->raise();
}

void TfrmTerminal::FillPickBoxes(TPickListKind kind, const std::vector<std::string>& list) {
  for (const TTransactionPage& page : TransactionPages()) {
    for (const TPageBox& box : page.boxes) {
      if (box.pickList != kind) continue;
      auto* combo = Control<QComboBox>(box.name.c_str());
      // clear() drops what the clerk typed, and filling an empty box can select its first entry.
      // The text is therefore kept and put back: a box showing "C" still shows "C" after a refill
      // with "A" and "B".
      const QString text = combo->currentText();
      combo->clear();
      for (const std::string& entry : list) combo->addItem(Q(entry));
      combo->setEditText(text);
    }
  }
}

void TfrmTerminal::FillClerkBoxes() { FillPickBoxes(TPickListKind::Clerk, ClerkList); }

void TfrmTerminal::FillZipBoxes() { FillPickBoxes(TPickListKind::Zip, ZipList); }

// ---- Commands ---------------------------------------------------------------------------

void TfrmTerminal::mnuPrintReceiptClick() {
  // Menu item and tool button share this handler, so the button's enabled state decides for both.
  if (!Control("btnReceipt")->isEnabled()) return;
  // One of the two is enough: a receipt with a card number or a gift account is printed, and one
  // with neither is not.
  if (Receipt.CardNumber.empty() && Receipt.GiftAccount.empty()) return;
  PrintReceipt(false, 1, false, Receipt);
}

void TfrmTerminal::StartServer() {
  // The status label changes only when this call reports that it started the server.
  if (StartServerWhenDown(*Settings)) ShowServerStartedLive();
}

void TfrmTerminal::ShowServerStartedLive() {
  auto* label = Control<QLabel>("StatusServer");
  label->setText(kServerStartedLive);
  label->setToolTip(kServerStartedLiveHint);
}

void TfrmTerminal::mnuSetupClick() {
  if (!Item("mnuSetup")->isEnabled()) return;
  // The setup dialog edits the pick lists too, and they are read back from their files below.
  // Saving first keeps entries added during this run from being lost.
  SavePickLists();
  ShowSetupDialog();
  ReapplyLogIn();
  ConfigurePages();
  StartServer();
  // Without a file the list in memory stays as it is and is not replaced by an empty one. The zip
  // list below follows the same rule.
  if (FileExists(PickListPath(kClerkListFile))) {
    ClerkList = LoadPickList(PickListPath(kClerkListFile));
    FillClerkBoxes();
  }
  if (FileExists(PickListPath(kZipListFile))) {
    ZipList = LoadPickList(PickListPath(kZipListFile));
    FillZipBoxes();
  }
  SetSwipeInterval();
}

void TfrmTerminal::mnuExitClick() { close(); }

void TfrmTerminal::btnExitClick() { close(); }

void TfrmTerminal::mnuReportsClick() {
  // The enabled state is tested here only; btnReportsClick opens the dialog without asking.
  if (Control("btnReports")->isEnabled()) btnReportsClick();
}

void TfrmTerminal::btnReportsClick() { TerminalEntryPoints().ShowReportsDialog(); }

void TfrmTerminal::mnuSettleClick() {
  Settings->Load();
  // As with receipts and reports, the state of the tool button also decides for the menu item.
  if (Control("btnSettle")->isEnabled()) btnSettleClick();
}

void TfrmTerminal::btnSettleClick() {
  Settings->Load();
  ShowSettleDialog();
}

void TfrmTerminal::mnuAboutClick() {
  ShowAboutBox("About Quorlen", TerminalAboutText(Settings->CreditCardProcessor, Settings->GiftCardProcessor));
}

void TfrmTerminal::ShowSetupDialog() { quorlen::ShowSetupDialog(); }

void TfrmTerminal::ShowSettleDialog() { quorlen::ShowSettleDialog(); }

void TfrmTerminal::ShowTransactionFolderSetup() { quorlen::ShowTransactionFolderSetup(); }

}  // namespace quorlen
