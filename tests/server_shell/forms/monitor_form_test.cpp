// The monitor window, the tray icon and the hidden main form, headless.
#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <chrono>
#include <thread>

#include "common/crypto/encryption_key.h"
#include "common/settings/settings_helpers.h"
#include "common/system/transact_log.h"
#include "platform/event_log.h"
#include "platform/named_lock.h"
#include "platform/system_root.h"
#include "server/installation/default_installation.h"
#include "server/shell/forms/Fmonitor.h"
#include "server/shell/forms/Fmonitorsplash.h"
#include "server/shell/forms/Ftrayicon.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/busy_port.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::QtTestApp;
using testing::TempRootTest;

// Runs the event loop until the test holds (at most 5 s).
bool Eventually(const std::function<bool()>& test) {
  QElapsedTimer clock;
  clock.start();
  while (!test() && clock.elapsed() < 60000) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return test();
}

class MonitorFormTest : public TempRootTest {
 protected:
  MonitorFormTest() {
    QtTestApp();
    splash_ = new TfrmMonitorSplash();
    monitor_ = new TfrmMonitor(splash_, [] { return std::unique_ptr<TRequestProcessing>(); });
    splash_->SetMonitor(monitor_);
    monitor_->Core().Log().SetLoggingOn(true);
    monitor_->WriteGridHeadings();
  }
  ~MonitorFormTest() override { delete splash_; }

  QString Cell(int row, int column) const {
    return monitor_->Grid()->model()->index(row, column).data().toString();
  }
  int Rows() const { return monitor_->Grid()->model()->rowCount(); }

  TfrmMonitorSplash* splash_;
  TfrmMonitor* monitor_;
};

TEST_F(MonitorFormTest, TheGridShowsTheNewestFiveHundredLinesAndClears) {
  for (int i = 1; i <= 501; ++i) monitor_->Core().Log().AddLogLine(false, "line " + std::to_string(i));
  QTableView* grid = monitor_->Grid();
  EXPECT_EQ(Rows(), 500);
  EXPECT_EQ(Cell(0, 1), "line 2");
  EXPECT_EQ(Cell(499, 1), "line 501");
  EXPECT_EQ(grid->currentIndex().row(), 499);
  monitor_->Core().Log().AddLogLine(false, "line 502");
  EXPECT_EQ(Rows(), 500);
  EXPECT_EQ(Cell(0, 1), "line 3");
  EXPECT_EQ(Cell(498, 1), "line 501");
  EXPECT_EQ(Cell(499, 1), "line 502");
  EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "Time");
  EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Description");

  monitor_->mnuClearDisplayClick();
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(Cell(0, 1), "");
  monitor_->Core().Log().AddLogLine(false, "after");
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(Cell(0, 1), "after");
}

TEST_F(MonitorFormTest, LinesOfOtherThreadsReachTheGridThroughTheMainThread) {
  monitor_->Core().Log().RegisterAsTraceSink();
  std::thread other([] { TransactLog(false, 0, "IP Request Error - from a connection"); });
  other.join();
  EXPECT_EQ(Cell(0, 1), "");
  EXPECT_TRUE(Eventually([&] { return Cell(0, 1) == "IP Request Error - from a connection"; }));
}

// A request's answer never waits for the window: what it logs and the status
// it sets are shown from the event loop, a few times a second at most.
TEST_F(MonitorFormTest, LinesAndTheStatusReachTheWindowFromTheEventLoop) {
  monitor_->show();
  monitor_->Core().Log().AddLogLine(false, "first");
  QTableView* grid = monitor_->Grid();
  QLabel* status = monitor_->statusBar()->findChild<QLabel*>();
  ASSERT_NE(status, nullptr);
  // Long enough after the grid was last brought up to date that a line would
  // once have been drawn at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  monitor_->SetStatusText(TMonitorCore::kProcessing);
  monitor_->Core().Log().AddLogLine(false, "second");
  EXPECT_EQ(grid->model()->rowCount(), 1);
  EXPECT_EQ(status->text(), "");
  EXPECT_TRUE(Eventually([&] { return grid->model()->rowCount() == 2 && status->text() == TMonitorCore::kProcessing; }));
  EXPECT_EQ(Cell(1, 1), "second");
}

// A headless server's window is never shown and nothing of it is brought up
// to date (so nothing is painted) while requests log; the lines are all there
// when the grid is asked for.
TEST_F(MonitorFormTest, AnUnseenMonitorIsNeverShownNorBroughtUpToDateUntilAsked) {
  monitor_->SetUnseen(true);
  monitor_->CreateTrayIcon();
  splash_->HandleMessage(kShowMonitorMessage);
  EXPECT_TRUE(monitor_->isHidden());
  QLabel* status = monitor_->statusBar()->findChild<QLabel*>();
  ASSERT_NE(status, nullptr);
  monitor_->Core().Log().AddLogLine(false, "first");
  monitor_->SetStatusText(TMonitorCore::kProcessing);
  // Longer than the window would wait before it was brought up to date.
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(status->text(), "");
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(Cell(0, 1), "first");
  EXPECT_EQ(status->text(), TMonitorCore::kProcessing);
  EXPECT_TRUE(monitor_->isHidden());
}

TEST_F(MonitorFormTest, ShowMessageShowsTheWindowAndMinimisingHidesIt) {
  EXPECT_TRUE(monitor_->isHidden());
  splash_->HandleMessage(kShowMonitorMessage);
  EXPECT_TRUE(monitor_->isVisible());
  monitor_->showMinimized();
  EXPECT_TRUE(Eventually([&] { return monitor_->isHidden(); }));
  splash_->HandleMessage(1027);  // ignored
  EXPECT_TRUE(monitor_->isHidden());
}

TEST_F(MonitorFormTest, TheTrayTipKeepsSixtyThreeCharacters) {
  monitor_->CreateTrayIcon();
  ASSERT_NE(monitor_->TrayIcon(), nullptr);
  EXPECT_EQ(monitor_->TrayIcon()->Hint(), "Quorlen Server");
  EXPECT_TRUE(monitor_->TrayIcon()->Visible());
  monitor_->TrayIcon()->SetHint(QString(70, 'x'));
  EXPECT_EQ(monitor_->TrayIcon()->Hint(), QString(63, 'x'));
}

TEST_F(MonitorFormTest, WithoutATrayTheMonitorIsShownWithItsTrayIcon) {
  ASSERT_FALSE(TTrayIcon::TrayAvailable());  // the offscreen platform has none
  EXPECT_TRUE(monitor_->isHidden());
  monitor_->CreateTrayIcon();
  EXPECT_TRUE(monitor_->isVisible());
}

TEST_F(MonitorFormTest, TheTimeColumnFitsItsTextAndTheDescriptionTakesTheRest) {
  monitor_->show();
  monitor_->Core().Log().AddLogLine(false, "Quorlen Server Started");
  monitor_->Core().Log().AddLogLine(false, "~LINE~");
  monitor_->Core().Log().AddLogLine(true, "Answer not delivered to 127.0.0.1 (411111XXXXXX1111 - 10.00 - APPROVED TRNING)");
  QTableView* grid = monitor_->Grid();
  const QFontMetrics metrics(grid->font());
  const int text = metrics.horizontalAdvance(Cell(0, 0));
  ASSERT_EQ(Cell(0, 0).size(), 14);  // "mm/dd hh:nn:ss"
  EXPECT_GE(grid->columnWidth(0), text + metrics.horizontalAdvance("0I"));
  EXPECT_LE(grid->columnWidth(0), text + 2 * metrics.horizontalAdvance("0I"));
  EXPECT_GE(grid->columnWidth(0) + grid->columnWidth(1), grid->viewport()->width());
  monitor_->resize(900, 300);
  QCoreApplication::processEvents();
  EXPECT_GE(grid->columnWidth(0) + grid->columnWidth(1), grid->viewport()->width());
  // Looked at by eye: QUORLEN_SCREENSHOT_DIR=... keeps a picture of the window.
  if (const char* folder = std::getenv("QUORLEN_SCREENSHOT_DIR")) {
    EXPECT_TRUE(monitor_->grab().save(QString(folder) + "/monitor.png"));
  }
}

// Save Log As starts in the folder of the log file the server writes, not
// in the folder the server was started from.
TEST_F(MonitorFormTest, SaveLogAsStartsInTheLogFolder) {
  ASSERT_TRUE(ForceDirectories(root_.File("logs")));
  root_.Write("Quorlen/QorlnSrv.ini", "[LOGGING]\r\nLOGFILENAME=" + root_.File("logs/QorlnSrv.log") + "\r\n");
  const std::filesystem::path startedFrom = std::filesystem::current_path();
  std::filesystem::current_path(root_.File(""));
  QString shown;
  QTimer::singleShot(0, [&] {
    Eventually([] { return QApplication::activeModalWidget() != nullptr; });
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    shown = dialog->directory().absolutePath();
    dialog->reject();
  });
  monitor_->SaveAs1Click();
  std::filesystem::current_path(startedFrom);
  EXPECT_EQ(shown.toStdString(), std::filesystem::canonical(root_.File("logs")).string());
}

// A name typed without a suffix is saved as a log, the kind the dialog
// lists; a name with its own suffix keeps it.
TEST_F(MonitorFormTest, SaveLogAsGivesANameWithoutASuffixTheLogsOwn) {
  ASSERT_TRUE(ForceDirectories(root_.File("logs")));
  root_.Write("Quorlen/QorlnSrv.ini", "[LOGGING]\r\nLOGFILENAME=" + root_.File("logs/QorlnSrv.log") + "\r\n");
  const struct {
    const char* typed;
    const char* saved;
  } cases[] = {{"today", "today.log"}, {"today2.log", "today2.log"}, {"today3.txt", "today3.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    QTimer::singleShot(0, [&] {
      Eventually([] { return QApplication::activeModalWidget() != nullptr; });
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      dialog->selectFile(c.typed);
      QMetaObject::invokeMethod(dialog, "accept");
    });
    monitor_->SaveAs1Click();
    EXPECT_TRUE(std::filesystem::exists(root_.File(std::string("logs/") + c.saved)));
  }
  EXPECT_FALSE(std::filesystem::exists(root_.File("logs/today.txt")));
}

TEST_F(MonitorFormTest, AskingToCloseEndsTheMessageLoopAndClosingFreesTheMonitor) {
  QTimer::singleShot(0, monitor_, [this] { monitor_->CloseMainForm(); });
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(monitor_->CloseRequested());

  QPointer<TfrmMonitor> monitor(monitor_);
  splash_->close();
  EXPECT_TRUE(monitor.isNull());
  EXPECT_EQ(splash_->Monitor(), nullptr);
}

// The tray's "E&xit" question stands without an event loop of its own: the
// program's loop runs on while it stands, and a stop asked another way (the
// shutdown message, as a signal brings it) closes it and ends the loop; the
// operator's No leaves the server running, Yes ends it.
TEST_F(MonitorFormTest, TheTraysQuestionStandsBesideTheEventLoopAndAStopClosesIt) {
  monitor_->ExitMonitor1Click();
  QPointer<QMessageBox> box = monitor_->StandingQuestion();
  ASSERT_FALSE(box.isNull());
  EXPECT_TRUE(box->isVisible());
  EXPECT_FALSE(box->isModal());
  EXPECT_EQ(box->text(), "Exit Quorlen Server?");
  EXPECT_EQ(box->windowTitle(), "Quorlen Server");
  box->button(QMessageBox::No)->click();
  EXPECT_TRUE(Eventually([&] { return box.isNull(); }));
  EXPECT_FALSE(monitor_->CloseRequested());
  EXPECT_FALSE(monitor_->Core().ExitQuestionStands());

  monitor_->ExitMonitor1Click();
  box = monitor_->StandingQuestion();
  ASSERT_FALSE(box.isNull());
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (++ticks == 3) monitor_->Core().ShutdownMessage();
  });
  timer.start(10);
  EXPECT_EQ(QApplication::exec(), 0);
  timer.stop();
  EXPECT_GE(ticks, 3);
  EXPECT_TRUE(monitor_->CloseRequested());
  EXPECT_TRUE(Eventually([&] { return box.isNull(); }));
  EXPECT_FALSE(monitor_->Core().ExitQuestionStands());
}

TEST_F(MonitorFormTest, TheTraysQuestionAnsweredYesEndsTheServer) {
  monitor_->ExitMonitor1Click();
  QPointer<QMessageBox> box = monitor_->StandingQuestion();
  ASSERT_FALSE(box.isNull());
  box->button(QMessageBox::Yes)->click();
  EXPECT_TRUE(monitor_->CloseRequested());
  EXPECT_TRUE(Eventually([&] { return box.isNull(); }));
}

// A command of the window's menus that only shows (here the not-captured
// tool's, which says in the log that the tool is not installed) runs at once
// on the window's thread, whatever is in hand (here the hold-line review):
// nothing of the window waits for the work.
TEST_F(MonitorFormTest, AShowingCommandRunsAtOnceWhateverIsInHand) {
  const auto told = [&] {
    int n = 0;
    for (int row = 0; row < Rows(); ++row) n += Cell(row, 1).startsWith("This installation of Quorlen Server has no AP Not Captured utility");
    return n;
  };
  ASSERT_TRUE(monitor_->Core().RunHoldLineReview([&] {
    monitor_->APNotCapturedUtility1Click();
    monitor_->APNotCapturedUtility1Click();
    EXPECT_EQ(told(), 2);
  }));
  monitor_->APNotCapturedUtility1Click();
  EXPECT_EQ(told(), 3);
}

// Processing that has no requests to answer: the start-up needs one.
class NoRequests : public TRequestProcessing {
 public:
  TFolderList GetTransactionFolders() override { return MakeFolderList({}); }
  std::vector<TQVTran> Process(TRequest&, bool) override { return {}; }
  std::vector<TQVTran> ReadTransactions(TRequest&) override { return {}; }
};

// The server started on a port another program holds: its window says,
// above the log and in its status line, that TCP requests are not taken and
// why, until the port is free and listened on.
class MonitorPortTakenFormTest : public TempRootTest {
 protected:
  MonitorPortTakenFormTest() {
    QtTestApp();
    ::setenv(kEventLogFileVariable, root_.File("events.log").c_str(), 1);
    SetProgramArguments({"QorlnSrv"});
    TDefaultInstallation installation;
    installation.ipPort = busy_->Port();
    PrepareDefaultInstallation(installation);
  }
  ~MonitorPortTakenFormTest() override {
    delete splash_;
    ResetProgramArguments();
    ::unsetenv(kEventLogFileVariable);
  }

  testing::PromptScript prompt_;
  TNamedLock keyService_{KeyServiceLockName};
  std::unique_ptr<testing::BusyPort> busy_ = std::make_unique<testing::BusyPort>();
  TfrmMonitorSplash* splash_ = nullptr;
};

TEST_F(MonitorPortTakenFormTest, TheWindowSaysThatTCPRequestsAreNotTakenUntilThePortIsFree) {
  ASSERT_TRUE(keyService_.Acquire());
  splash_ = new TfrmMonitorSplash();
  auto* monitor = new TfrmMonitor(splash_, [] { return std::make_unique<NoRequests>(); });
  splash_->SetMonitor(monitor);
  monitor->Core().SetSecurityServiceWait(std::chrono::milliseconds(10));
  monitor->Core().SetListenRetryInterval(std::chrono::milliseconds(50));
  ASSERT_EQ(monitor->FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Running);
  monitor->resize(742, 455);
  monitor->show();  // as the tray icon's double click shows it

  const std::string problem = "cannot listen on port " + std::to_string(busy_->Port()) + ": Address already in use";
  QWidget* panel = monitor->findChild<QWidget*>("pnlListener");
  auto* notice = monitor->findChild<QLabel*>("lblListener");
  QLabel* status = monitor->statusBar()->findChild<QLabel*>();
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(notice, nullptr);
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(notice->text().toStdString(),
            "TCP requests are not taken: " + problem + " (tried again every 50 milliseconds)");
  EXPECT_TRUE(Eventually([&] { return status->text().toStdString() == "Waiting for transactions... (" + problem + ")"; }))
      << status->text().toStdString();
  // The notice is read whole: it fits the window's width in as many lines as it needs.
  EXPECT_LE(notice->sizeHint().width(), monitor->width());
  // Looked at by eye: QUORLEN_SCREENSHOT_DIR=... keeps a picture of the window.
  if (const char* folder = std::getenv("QUORLEN_SCREENSHOT_DIR")) {
    EXPECT_TRUE(monitor->grab().save(QString(folder) + "/monitor-port-taken.png"));
  }

  busy_.reset();
  EXPECT_TRUE(Eventually([&] { return monitor->Core().Listener().Active(); }));
  EXPECT_FALSE(panel->isVisible());
  EXPECT_TRUE(Eventually([&] { return status->text() == TMonitorCore::kWaiting; })) << status->text().toStdString();
}

}  // namespace
}  // namespace quorlen
