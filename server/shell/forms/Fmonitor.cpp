#include "server/shell/forms/Fmonitor.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QThread>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "common/forms/Fabout.h"
#include "common/forms/Fencryptionkey.h"
#include "common/forms/Fsecurity.h"
#include "common/forms/auto_size_grid_columns.h"
#include "common/forms/printer_choice.h"
#include "common/forms/qt_prompt.h"
#include "common/forms/qt_text.h"
#include "common/settings/monitor_setup.h"
#include "common/system/receipt_printing.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/system_root.h"
#include "server/loop/stop_ways.h"
#include "server/shell/forms/Fmonitorsetup.h"
#include "server/shell/forms/display_end.h"
#include "server/shell/forms/Foffline.h"
#include "server/shell/forms/Fprocessor.h"
#include "server/shell/forms/Fpurgeccnumbers.h"
#include "server/shell/forms/log_grid.h"
#include "server/shell/forms/monitor_work.h"
#include "server/shell/forms/routed_prompt.h"
#include "server/shell/forms/thread_crossing.h"
#include "platform/thread_role.h"
#include "server/shell/forms/Ftrayicon.h"

namespace quorlen {

namespace {

// Until the first line gives the time column its text to fit.
constexpr int kTimeColumnWidth = 97;
constexpr int kRowHeight = 18;
// The grid and the status line are brought up to date at most this often.
constexpr std::chrono::milliseconds kRowsInterval{250};

QString Q(const std::string& text) { return ToQString(text); }

// A hidden line above the log: a warning sign and its text, which can be
// selected and copied.
QWidget* WarningPanel(QWidget* parent, const char* panelName, const char* labelName, QLabel*& label) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(panelName);
  auto* row = new QHBoxLayout(panel);
  auto* sign = new QLabel(panel);
  sign->setPixmap(panel->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
  row->addWidget(sign);
  label = new QLabel(panel);
  label->setObjectName(labelName);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(label, 1);
  panel->hide();
  return panel;
}

}  // namespace

TfrmMonitor::TfrmMonitor(QWidget* mainForm, TRequestProcessingFactory processing)
    : QMainWindow(nullptr), mainForm_(mainForm) {
  resize(742, 455);
  setWindowTitle("Quorlen Server");

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  pnlOffLine_ = new QWidget(central);
  auto* offlineLayout = new QHBoxLayout(pnlOffLine_);
  auto* image1 = new QLabel(pnlOffLine_);
  image1->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(16, 16));
  offlineLayout->addWidget(image1);
  offlineLayout->addWidget(new QLabel("Offline Processing Enabled", pnlOffLine_));
  offlineLayout->addStretch();
  pnlOffLine_->hide();
  layout->addWidget(pnlOffLine_);

  // A server without its port still runs for the request files: the window
  // says so above the log, where a line scrolled away cannot hide it.
  pnlListener_ = WarningPanel(central, "pnlListener", "lblListener", lblListener_);
  layout->addWidget(pnlListener_);

  // Offline lines that wait unsent stay said above the log until they are sent.
  pnlWaitingSpell_ = WarningPanel(central, "pnlWaitingSpell", "lblWaitingSpell", lblWaitingSpell_);
  layout->addWidget(pnlWaitingSpell_);

  gridDebug_ = new QTableView(central);
  gridDebug_->setSelectionBehavior(QAbstractItemView::SelectRows);
  gridDebug_->setSelectionMode(QAbstractItemView::SingleSelection);
  gridDebug_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridDebug_->verticalHeader()->hide();
  gridDebug_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  gridDebug_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  gridDebug_->horizontalHeader()->setStretchLastSection(true);
  gridDebug_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(gridDebug_, &QWidget::customContextMenuRequested, this, &TfrmMonitor::PopUpGridMenu);
  layout->addWidget(gridDebug_);
  setCentralWidget(central);

  status_ = new QLabel(this);
  statusBar()->addWidget(status_, 1);

  rowsTimer_ = new QTimer(this);
  rowsTimer_->setSingleShot(true);
  connect(rowsTimer_, &QTimer::timeout, this, [this] { ShowPendingRows(); });

  logRows_ = new TLogGridModel(rows_, this);
  gridDebug_->setModel(logRows_);
  logDelegate_ = new TLogGridDelegate(gridDebug_);
  gridDebug_->setItemDelegate(logDelegate_);
  gridDebug_->setColumnWidth(0, kTimeColumnWidth);
  BuildMenus();
  work_ = new TMonitorWork(*this, std::move(processing));
  work_->Core().SetDialogs(this);
}

TfrmMonitor::~TfrmMonitor() {
  CloseQuestion();
  // The work's release runs on its own thread, the request in hand answered
  // first; a box it waited for is answered as closed.
  if (workThread_ != nullptr) TRoutedPrompt::SetClosing();
  TMonitorWork::Release(work_, workThread_);
  work_ = nullptr;
  delete workThread_;
  workThread_ = nullptr;
  delete trayIcon_;
  trayIcon_ = nullptr;
}

TMonitorCore& TfrmMonitor::Core() { return work_->Core(); }

TServerTimedJobs& TfrmMonitor::TimedJobs() { return work_->TimedJobs(); }

TMonitorCore::TStartup TfrmMonitor::FormCreate(const std::vector<std::string>& arguments) {
  return work_->Core().FormCreate(arguments);
}

void TfrmMonitor::StartWork(const std::vector<std::string>& arguments) {
  MarkThreadRole(TThreadRole::Window);
  workThread_ = new QThread();
  workThread_->setObjectName("QorlnSrv work");
  work_->Start(*workThread_, arguments);
}

void TfrmMonitor::StartupEnded(TMonitorCore::TStartup startup, const std::string& error) {
  if (!error.empty()) {
    // What the start-up could not get past is shown, and the program ends
    // with what was created released.
    ShowError(error, "Quorlen Server");
    startup = TMonitorCore::TStartup::Failed;
  }
  if (startup == TMonitorCore::TStartup::Running) return;
  closeRequested_ = true;
  exitCode_ = startup == TMonitorCore::TStartup::Failed ? 1 : 0;
  // Ending the event loop now would end the standing form's loop with it.
  if (endingFormStands_) {
    exitAfterEndingForm_ = true;
    return;
  }
  QCoreApplication::exit(exitCode_);
}

void TfrmMonitor::ShowEndingForm(std::function<void()> form) {
  PostThreadMessage(this, TThreadMessage::EndingForm, [this, form = std::move(form)] {
    // A stop that came first leaves nothing to show.
    if (closeRequested_) return;
    NoteThreadDuty(TThreadDuty::WindowOpen);
    endingFormStands_ = true;
    form();
    endingFormStands_ = false;
    if (std::exchange(exitAfterEndingForm_, false)) QCoreApplication::exit(exitCode_);
  }, Qt::AutoConnection);
}

void TfrmMonitor::ShutdownMessage() {
  // A question of the start-up the work waits for would hold the stop: it is
  // closed unanswered, and the stop taken.
  if (TRoutedPrompt::WorkWaits()) CloseEveryWindow();
  TMonitorCore& core = work_->Core();
  core.Post(TThreadMessage::Shutdown, [&core] { core.ShutdownMessage(); });
}

void TfrmMonitor::EndAtOnce() {
  TMonitorCore& core = work_->Core();
  core.Post(TThreadMessage::EndAtOnce, [&core] { core.EndAtOnce(); });
  TRoutedPrompt::SetClosing();
  TMonitorWork::Release(work_, workThread_);
  work_ = nullptr;
  delete workThread_;
  workThread_ = nullptr;
}

void TfrmMonitor::BuildMenus() {
  // Each item carries the name of its handler's menu item, by which tests
  // find it.
  const auto item = [this](QMenu* menu, const char* name, const char* caption, auto slot) {
    QAction* action = menu->addAction(caption, this, slot);
    action->setObjectName(name);
    return action;
  };
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("mnuFile");
  connect(file, &QMenu::aboutToShow, this, &TfrmMonitor::mnuFileClick);
  item(file, "SaveAs1", "Save Log &As...", &TfrmMonitor::SaveAs1Click);
  item(file, "PrintLog1", "&Print Log...", &TfrmMonitor::PrintLog1Click);
  file->addSeparator();
  item(file, "mnuProcessOfflineFile", "Process Offline Transaction File...",
       &TfrmMonitor::mnuProcessOfflineFileClick);
  mnuOfflineMode_ = item(file, "mnuOfflineMode", "&Enable Offline Processing...", &TfrmMonitor::mnuOfflineModeClick);
  file->addSeparator();
  item(file, "mnuSetup", "&Setup...", &TfrmMonitor::mnuSetupClick);
  item(file, "mnuProcessor", "Processor...", &TfrmMonitor::mnuProcessorClick);
  file->addSeparator();
  item(file, "mnuExit", "&Hide", &TfrmMonitor::mnuExitClick);
  file->addSeparator();
  QMenu* utilities = file->addMenu("&Utilities");
  utilities->setObjectName("Utilities1");
  item(utilities, "APNotCapturedUtility1", "TWL AP Not Captured Utility...",
       &TfrmMonitor::APNotCapturedUtility1Click);
  item(utilities, "HistoryFileCheck1", "Convert Transaction Files to v6", &TfrmMonitor::HistoryFileCheck1Click);
  item(utilities, "mnuPurgeCreditCardNumbers", "Purge Credit Card Numbers...",
       &TfrmMonitor::mnuPurgeCreditCardNumbersClick);
  item(utilities, "mnuEncryptionKeyManagement", "Encryption Key Management...",
       &TfrmMonitor::mnuEncryptionKeyManagementClick);

  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("Help1");
  item(help, "QuorlenServerHelp1", "Quorlen Server &Help", &TfrmMonitor::QuorlenServerHelp1Click);
  item(help, "Checkforupdate1", "&Check for update", &TfrmMonitor::Checkforupdate1Click);
  item(help, "mnuAbout", "&About...", &TfrmMonitor::mnuAboutClick);

  auto* toolBar = addToolBar("CoolBar");
  toolBar->setObjectName("CoolBar1");
  toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  QAction* setup = toolBar->addAction("Setup...", this, &TfrmMonitor::mnuSetupClick);
  setup->setObjectName("btnSetup");
  QAction* hide = toolBar->addAction("Hide", this, &TfrmMonitor::mnuExitClick);
  hide->setObjectName("btnExit");
  hide->setToolTip("Hide Server");

  // The log grid's pop-up menu holds the start and stop commands; "Clear
  // Display" stays hidden there.
  const auto popupItem = [this](const char* caption, auto slot) {
    auto* action = new QAction(caption, gridDebug_);
    connect(action, &QAction::triggered, this, slot);
    gridDebug_->addAction(action);
    return action;
  };
  popupItem("Save Log As...", [this] { SaveAs1Click(); });
  popupItem("&Print Log...", [this] { PrintLog1Click(); });
  mnuStopMonitor_ = popupItem("St&op Quorlen Server", [this] { mnuStopMonitorClick(); });
  mnuStartMonitor_ = popupItem("St&art Quorlen Server", [this] { mnuStartMonitorClick(); });
  mnuStartMonitor_->setCheckable(true);
  mnuStopMonitor_->setCheckable(true);
  QAction* clear = new QAction("&Clear Display", gridDebug_);
  connect(clear, &QAction::triggered, this, &TfrmMonitor::mnuClearDisplayClick);
  clear->setVisible(false);
  gridDebug_->addAction(clear);

  popupMenuTray_ = new QMenu(this);
  QAction* open = popupMenuTray_->addAction("&Open Quorlen Server", this, [this] { ShowMonitor(); });
  popupMenuTray_->setDefaultAction(open);
  item(popupMenuTray_, "About1", "&About", &TfrmMonitor::mnuAboutClick);
  popupMenuTray_->addSeparator();
  popupMenuTray_->addAction("E&xit", this, &TfrmMonitor::ExitMonitor1Click);
}

void TfrmMonitor::Command(TMonitorCore::TCommand command) {
  if (closeRequested_) return;
  work_->Core().RunCommand(command);
}

void TfrmMonitor::mnuStartMonitorClick() {
  TMonitorCore& core = work_->Core();
  core.Post(TThreadMessage::Start, [&core] { core.StartCommand(); });
}

void TfrmMonitor::mnuStopMonitorClick() {
  TMonitorCore& core = work_->Core();
  core.Post(TThreadMessage::Stop, [&core] { core.StopCommand(); });
}

void TfrmMonitor::PopUpGridMenu(const QPoint& at) {
  auto* menu = new QMenu(this);
  menu->setObjectName("PopupMenu1");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addActions(gridDebug_->actions());
  menu->popup(gridDebug_->viewport()->mapToGlobal(at));
}

void TfrmMonitor::SetCaption(const std::string& caption) { setWindowTitle(Q(caption)); }

void TfrmMonitor::SetStatusText(const std::string& text) {
  statusText_ = text;
  NoteRows(currentRow_);
}

void TfrmMonitor::ShowMonitor() {
  if (unseen_) return;
  if (isHidden() || isMinimized()) showNormal();
  raise();
  activateWindow();
}

void TfrmMonitor::CreateTrayIcon() {
  trayIcon_ = new TTrayIcon(nullptr);
  trayIcon_->SetIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
  trayIcon_->SetHint("Quorlen Server");
  trayIcon_->SetPopupMenu(popupMenuTray_);
  trayIcon_->SetVisible(true);
  connect(trayIcon_, &TTrayIcon::DblClick, this, [this] { ShowMonitor(); });
  // Without a tray nothing would lead to the window: it is shown at once.
  if (!TTrayIcon::TrayAvailable()) ShowMonitor();
}

void TfrmMonitor::WriteGridHeadings() { logRows_->SetHeadings({"Time", "Description"}); }

void TfrmMonitor::ShowOfflinePanel(bool visible) { pnlOffLine_->setVisible(visible); }

void TfrmMonitor::ShowListenerProblem(const std::string& notice) {
  lblListener_->setText(Q(notice));
  pnlListener_->setVisible(!notice.empty());
}

void TfrmMonitor::ShowWaitingSpell(const std::string& notice) {
  lblWaitingSpell_->setText(Q(notice));
  pnlWaitingSpell_->setVisible(!notice.empty());
}

void TfrmMonitor::SetServerStarted(bool started) {
  mnuStartMonitor_->setChecked(started);
  mnuStopMonitor_->setChecked(!started);
}

void TfrmMonitor::CloseMainForm() {
  // The program's message loop ends once every handler on the stack has
  // returned (message processing inside a handler goes on meanwhile); the
  // forms are freed after it, never under a running handler.
  closeRequested_ = true;
  // No dialog or box stands at a stop: each closes unanswered.
  if (workThread_ != nullptr) TRoutedPrompt::SetClosing();
  CloseEveryWindow();
  if (DisplayEnded()) {
    // Qt's event loop would end the program the moment it runs again, before
    // the release: the release runs here (the request in hand answered, the
    // rest put back), and the program ends.
    SetReleaseAtDisplayEnd(nullptr);
    QWidget* const mainForm = mainForm_;
    mainForm->close();  // frees this form
    std::fflush(nullptr);
    ::_exit(0);
  }
  QCoreApplication::exit(0);
}

void TfrmMonitor::CloseEveryWindow() {
  CloseQuestion();
  // The dialogs' own event loops end with their windows; the commands that
  // opened them open nothing more once the close is asked.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == this || window == mainForm_ || !window->isVisible()) continue;
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
      dialog->reject();
    } else if (auto* menu = qobject_cast<QMenu*>(window)) {
      menu->close();
    }
  }
}

void TfrmMonitor::AskWithoutHolding(const std::string& text, const std::string& caption,
                                    std::function<void(bool yes)> answered) {
  // Not modal and without an event loop of its own: the request loop's timer
  // and wake-ups, the shutdown messages and the signals are all served while
  // it stands, and the program can end under it.
  CloseQuestion();
  if (closeRequested_) return;
  NoteThreadDuty(TThreadDuty::WindowOpen);
  const TPromptRequest request{TPromptIcon::Question, TPromptButtons::YesNo, caption, text};
  QMessageBox* box = NewPromptBox(request, nullptr);
  box->setObjectName("QuestionBox");
  box->setWindowModality(Qt::NonModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  question_ = box;
  connect(box, &QMessageBox::finished, this, [this, box, request, answered = std::move(answered)](int result) {
    if (question_ == box) question_ = nullptr;
    answered(PromptAnswerOf(request, result) == TPromptAnswer::Yes);
  });
  box->show();
  box->raise();
  box->activateWindow();
}

void TfrmMonitor::CloseQuestion() {
  if (question_ == nullptr) return;
  QMessageBox* box = question_;
  question_ = nullptr;
  // Closed unanswered: its answer has nobody left to tell.
  disconnect(box, &QMessageBox::finished, this, nullptr);
  box->hide();
  box->deleteLater();
}

bool TfrmMonitor::TakeRow(const std::string& time, const std::string& text, bool notice) {
  const std::lock_guard lock(rowsInLock_);
  rowsIn_.push_back({time, text, notice});
  return rowsIn_.size() == 1;
}

void TfrmMonitor::ShowRows() {
  std::vector<TRowIn> rows;
  {
    const std::lock_guard lock(rowsInLock_);
    rows.swap(rowsIn_);
  }
  if (rows.empty()) return;
  std::size_t row = 0;
  for (const TRowIn& in : rows) row = in.notice ? rows_.AddNotice(in.time, in.text) : rows_.Add(in.time, in.text);
  NoteRows(row);
}

void TfrmMonitor::NoteRows(std::size_t row) {
  if (!rowsPending_) pendingSince_ = std::chrono::steady_clock::now();
  rowsPending_ = true;
  currentRow_ = row;
  if (!unseen_ && !rowsTimer_->isActive()) rowsTimer_->start(kRowsInterval);
}

void TfrmMonitor::ShowPendingRows() {
  if (!rowsPending_) return;
  rowsPending_ = false;
  rowsTimer_->stop();
  status_->setText(Q(statusText_));
  logRows_->Refresh();
  const std::deque<TLogRow>& rows = rows_.Rows();
  if (rows.front().serial != 0) logDelegate_->ForgetBefore(rows.front().serial);
  if (!timeColumnSized_ && !rows.empty() && !rows.front().time.empty()) SizeColumns();
  if (currentRow_ < rows.size()) {
    gridDebug_->selectRow(static_cast<int>(currentRow_));
    gridDebug_->scrollTo(logRows_->index(static_cast<int>(currentRow_), 0));
  }
}

void TfrmMonitor::SizeColumns() {
  // The time column fits its text ("mm/dd hh:nn:ss") in the grid's font; the
  // description takes the rest of the width.
  AutoSizeGridColumns(gridDebug_, false);
  timeColumnSized_ = true;
  FitDescriptionColumn();
}

void TfrmMonitor::FitDescriptionColumn() {
  gridDebug_->setColumnWidth(1, std::max(0, gridDebug_->viewport()->width() - gridDebug_->columnWidth(0)));
}

void TfrmMonitor::SaveAs1Click() { SaveLog(); }

std::vector<std::string> TfrmMonitor::RowLines() const {
  // As the log is saved and printed: time, five blanks, text.
  std::vector<std::string> lines;
  for (const TLogRow& row : rows_.Rows()) lines.push_back(row.time + "     " + row.text);
  return lines;
}

std::string TfrmMonitor::SaveLogStart() {
  // Beside the log file the server writes, where the owner keeps logs; the
  // installation's folder when it writes none. Never the folder the server
  // happened to be started from.
  const std::string logFile = TMonitorSetup().LogFileName;
  const std::string folder = logFile.empty() ? MapPath(InstallDir())
                                             : std::filesystem::path(MapPath(logFile)).parent_path().string();
  return JoinPath(folder, "QuorlenServer.log");
}

void TfrmMonitor::SaveLog() {
  if (closeRequested_) return;
  NoteThreadDuty(TThreadDuty::WindowOpen);
  QFileDialog dialog(this, "Save Log As", Q(SaveLogStart()), "Text files (*.log)");
  dialog.setObjectName("dlgSaveLog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without a suffix gets the one the filter lists, so the file
  // is not hidden by it; a name with its own suffix keeps it.
  dialog.setDefaultSuffix("log");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString file = dialog.selectedFiles().front();
  std::string text;
  for (const std::string& line : RowLines()) text += line + "\r\n";
  if (!WriteFileAtomic(FromQString(file), text)) {
    TransactLog(true, 0, "ERROR: SaveAs1Click- cannot write " + FromQString(file));
  }
}

void TfrmMonitor::PrintLog1Click() { PrintLog(); }

void TfrmMonitor::PrintLog() {
  std::vector<std::string> lines = {"Quorlen Server Log", " "};
  for (const std::string& line : RowLines()) lines.push_back(line);
  std::string printer;
  if (closeRequested_) return;
  NoteThreadDuty(TThreadDuty::WindowOpen);
  if (!ChoosePrinterDialog(this, printer)) return;
  PrintStringListWithReceiptSettings(lines, printer);
}

void TfrmMonitor::mnuClearDisplayClick() {
  ShowRows();
  rows_.Clear();
  NoteRows(0);
  ShowPendingRows();  // the operator's command shows at once
}

void TfrmMonitor::ExitMonitor1Click() {
  // The question opens at once and pauses nothing; its Yes is the stop,
  // asked at once (the work says it, and takes it once the request in hand
  // is answered). A stop asked another way first closes it.
  TMonitorCore& core = work_->Core();
  if (closeRequested_ || !core.BeginExitQuestion()) return;
  AskWithoutHolding("Exit Quorlen Server?", TMonitorCore::kCaption, [&core](bool yes) {
    if (!core.EndExitQuestion() || !yes) return;
    NoteStopAsked(TStopRoute::TrayExit);
    core.Post(TThreadMessage::Exit, [&core] { core.RequestShutdown(); });
  });
}

void TfrmMonitor::mnuFileClick() {
  mnuOfflineMode_->setText(work_->Core().Offline() ? "&Disable Offline Processing..." : "&Enable Offline Processing...");
}

bool TfrmMonitor::LogIn(std::string& userName, std::string& password) {
  NoteThreadDuty(TThreadDuty::WindowOpen);
  return !closeRequested_ && ShowLogInDialog(userName, password);
}

bool TfrmMonitor::ShowOfflineDialog(bool& offline) {
  NoteThreadDuty(TThreadDuty::WindowOpen);
  return !closeRequested_ && quorlen::ShowOfflineDialog(offline);
}

std::string TfrmMonitor::ChooseOfflineFile(const std::string& folder) {
  if (closeRequested_) return {};
  NoteThreadDuty(TThreadDuty::WindowOpen);
  QFileDialog dialog(this, "Open Offline Transaction Files", Q(folder));
  dialog.setObjectName("OpenDialog1");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({"Offline Request Files (*.req)", "Offline Request Error Files (*.err)"});
  dialog.setDefaultSuffix("req");
  dialog.selectFile("Offline.req");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return FromQString(dialog.selectedFiles().front());
}

void TfrmMonitor::ShowServerSetup() {
  if (closeRequested_) return;
  NoteThreadDuty(TThreadDuty::WindowOpen);
  quorlen::ShowServerSetup();
}

bool TfrmMonitor::ShowProcessorDialog(int& credit, int& gift) {
  if (closeRequested_) return false;
  NoteThreadDuty(TThreadDuty::WindowOpen);
  return quorlen::ShowProcessorDialog(credit, gift);
}

void TfrmMonitor::ShowPurgeCCNumbersDialog(std::function<void(int dayCount, const std::string& priorTo)> purge) {
  if (closeRequested_) return;
  NoteThreadDuty(TThreadDuty::WindowOpen);
  quorlen::ShowPurgeCCNumbersDialog(std::move(purge));
}

void TfrmMonitor::ShowEncryptionKeyDialog() {
  if (closeRequested_) return;
  NoteThreadDuty(TThreadDuty::WindowOpen);
  quorlen::ShowEncryptionKeyDialog();
}

void TfrmMonitor::ShowAboutBox(const std::string& title, const std::string& text) {
  if (closeRequested_) return;
  NoteThreadDuty(TThreadDuty::WindowOpen);
  quorlen::ShowAboutBox(title, text);
}

void TfrmMonitor::changeEvent(QEvent* event) {
  // Minimising hides the window; the tray icon brings it back.
  if (event->type() == QEvent::WindowStateChange && isMinimized()) {
    QTimer::singleShot(0, this, [this] { hide(); });
  }
  QMainWindow::changeEvent(event);
}

void TfrmMonitor::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FitDescriptionColumn();
}

}  // namespace quorlen
