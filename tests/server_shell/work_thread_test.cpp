// The server's work on a thread of its own, with the real monitor form
// (offscreen) in this process: while a request's link call waits at its link
// program (a real local server that holds it), every command of the window
// opens its dialog or box at once, what it changes waits for the request in
// hand's answer, and the requests taken behind it are put back. What each
// thread did is read from the thread-role record: no request work on the
// window's thread, no window opened by the work thread, and every message
// crossing the way its row of the table says.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/crypto/encryption_key.h"
#include "common/forms/Fencryptionkey.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/system_helpers.h"
#include "platform/event_log.h"
#include "platform/local_server/server_connection.h"
#include "platform/named_lock.h"
#include "platform/system_root.h"
#include "platform/thread_role.h"
#include "server/installation/default_installation.h"
#include "server/loop/stop_ways.h"
#include "server/loop/thread_messages.h"
#include "server/shell/forms/Fmonitor.h"
#include "server/shell/forms/Fmonitorsetup.h"
#include "server/shell/forms/Fmonitorsplash.h"
#include "server/shell/forms/Foffline.h"
#include "server/shell/forms/Fprocessor.h"
#include "server/shell/forms/Fpurgeccnumbers.h"
#include "server/shell/forms/routed_prompt.h"
#include "server/shell/forms/thread_crossing.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/held_link_peer.h"
#include "tests/support/real_server.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

const std::string kFolder = "Quorlen/Transactions/Merchant1/";

// Each request's processing calls the held link program, on whatever thread
// the loop runs; the requests answered, in order.
struct THeldCalls {
  testing::HeldLinkPeer peer;
  std::shared_ptr<TServerConnection> connection;
  std::mutex lock;
  std::vector<std::string> answered;
};

class THeldProcessing : public TRequestProcessing {
 public:
  explicit THeldProcessing(THeldCalls& calls) : calls_(calls) {}
  TFolderList GetTransactionFolders() override {
    return MakeFolderList({"C:\\Quorlen\\Transactions", "C:\\Quorlen\\Transactions\\Merchant1"});
  }
  std::vector<TQVTran> Process(TRequest& request, bool) override {
    std::string reply;
    (void)calls_.connection->Exchange("sale", reply);
    const std::string path = request.GetFileName();
    const std::lock_guard guard(calls_.lock);
    calls_.answered.push_back(path.substr(path.find_last_of('/') + 1));
    return {};
  }
  std::vector<TQVTran> ReadTransactions(TRequest&) override { return {}; }

 private:
  THeldCalls& calls_;
};

class WorkThreadTest : public testing::TempRootTest {
 protected:
  WorkThreadTest() {
    testing::QtTestApp();
    ::setenv(kEventLogFileVariable, root_.File("events.log").c_str(), 1);
    SetProgramArguments({"QorlnSrv"});
    TDefaultInstallation installation;
    installation.ipPort = 0;
    PrepareDefaultInstallation(installation);
    EXPECT_TRUE(keyService_.Acquire());
    EXPECT_TRUE(calls_.peer.Listening());
    EXPECT_EQ(TServerConnection::Connect(calls_.peer.Path(), calls_.connection),
              TServerConnection::TConnectResult::Connected);
    TRoutedPrompt::SetClosing(false);
    ClearThreadDuties();
    ClearThreadMessages();
    QObject::connect(&modals_, &QTimer::timeout, [this] { AnswerModal(); });
    modals_.start(5);
  }
  ~WorkThreadTest() override {
    modals_.stop();
    delete splash_;  // the monitor, and the work's release on its thread
    SetCurrentPrompt(previousPrompt_);
    ResetProgramArguments();
    ::unsetenv(kEventLogFileVariable);
  }

  // The program's way: the work thread runs the start-up; the window waits
  // for it by its event loop only.
  void Start() {
    splash_ = new TfrmMonitorSplash();
    monitor_ = new TfrmMonitor(splash_, [this] { return std::make_unique<THeldProcessing>(calls_); });
    monitor_->SetUnseen(true);
    splash_->SetMonitor(monitor_);
    previousPrompt_ = SetCurrentPrompt(std::make_shared<TRoutedPrompt>(
        monitor_, std::shared_ptr<TPrompt>(&prompt_.Prompt(), [](TPrompt*) {})));
    monitor_->StartWork({"QorlnSrv"});
    ASSERT_TRUE(Until([&] { return Shown("Quorlen Server Started"); }));
  }
  // Serves the window's events until the test holds.
  bool Until(const std::function<bool()>& test) {
    QElapsedTimer clock;
    clock.start();
    while (!test() && clock.elapsed() < testing::Stretched(60s).count()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return test();
  }
  std::string Status() {
    (void)monitor_->Grid();  // the status as it would be shown by now
    QLabel* status = monitor_->statusBar()->findChild<QLabel*>();
    return status == nullptr ? std::string() : status->text().toStdString();
  }
  bool Shown(const std::string& text) {
    QTableView* grid = monitor_->Grid();
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
      if (grid->model()->index(row, 1).data().toString().toStdString() == text) return true;
    }
    return false;
  }
  void Trigger(const char* action) {
    QAction* found = monitor_->findChild<QAction*>(action);
    ASSERT_NE(found, nullptr) << action;
    found->trigger();
  }
  // Three request files of one folder, there before the start, so that the
  // first pass takes them as one batch; the first one's call is held at the
  // link program.
  void StartWithCallHeldAndTwoBehind() {
    for (const char* name : {"a.req", "b.req", "c.req"}) root_.Write(kFolder + name, std::string("C1 ") + name);
    Start();
    ASSERT_TRUE(Until([&] { return calls_.peer.Requests() == 1; }));
  }
  bool CallOut() { return calls_.peer.Requests() == 1 && !released_; }
  void ReleaseCall() {
    released_ = true;
    calls_.peer.Release();
  }
  // The next modal window to open is answered so; each notes whether the
  // call was out when it opened.
  void Then(const char* expected, std::function<void(QWidget*)> answer) {
    answers_.push_back({expected, std::move(answer)});
  }
  void AnswerModal() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == last_ || answers_.empty()) return;
    last_ = modal;
    auto [expected, answer] = std::move(answers_.front());
    answers_.pop_front();
    EXPECT_EQ(modal->metaObject()->className(), std::string(expected));
    openedDuringCall_.push_back(CallOut());
    answer(modal);
  }

  testing::PromptScript prompt_;
  TNamedLock keyService_{KeyServiceLockName};
  THeldCalls calls_;
  QTimer modals_;
  QPointer<QWidget> last_;
  std::deque<std::pair<const char*, std::function<void(QWidget*)>>> answers_;
  std::vector<bool> openedDuringCall_;
  std::shared_ptr<TPrompt> previousPrompt_;
  TfrmMonitorSplash* splash_ = nullptr;
  TfrmMonitor* monitor_ = nullptr;
  bool released_ = false;
};

void Reject(QWidget* widget) { static_cast<QDialog*>(widget)->reject(); }

// Every command, given while the first request's call is out: its dialog
// opens then, what it changes is taken once that request is answered, the
// two requests taken behind it go back into their folder unbegun, and the
// processor's change restarts the server before either is answered.
TEST_F(WorkThreadTest, EveryCommandOpensDuringACallAndChangesTheWorkOnlyBetweenRequests) {
  StartWithCallHeldAndTwoBehind();

  Then("quorlen::TfrmAbout", Reject);
  Trigger("mnuAbout");
  Then("QFileDialog", Reject);
  Trigger("SaveAs1");
  Then("quorlen::TfrmOffline", [](QWidget* form) {
    form->findChild<QCheckBox*>("chkOffline")->setChecked(true);
    form->findChild<QPushButton*>("btnOK")->click();
  });
  Trigger("mnuOfflineMode");
  Then("quorlen::TfrmMonitorSetup", Reject);
  Trigger("mnuSetup");
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  Then("quorlen::TfrmPurgeCCNumbers", [](QWidget* form) {
    const QString phrase = form->findChild<QLabel*>("lblCoverButt")->text();
    form->findChild<QLineEdit*>("txtCoverButt")->setText(phrase);
    form->findChild<QPushButton*>("btnOK")->click();
    Reject(form);
  });
  Trigger("mnuPurgeCreditCardNumbers");
  Then("quorlen::TfrmEncryptionKey", Reject);
  Trigger("mnuEncryptionKeyManagement");
  Then("quorlen::TfrmProcessor", [](QWidget* form) {
    form->findChild<QRadioButton*>("rbCCConcord")->click();
    form->findChild<QPushButton*>("Button1")->click();
  });
  Trigger("mnuProcessor");

  // Each opened while the call was out, and nothing it changes came first.
  EXPECT_EQ(openedDuringCall_, std::vector<bool>(7, true));
  EXPECT_TRUE(answers_.empty());
  EXPECT_FALSE(monitor_->Core().Offline());
  EXPECT_EQ(TVSKKDRini().CreditCardProcessor, 0);
  EXPECT_TRUE(CallOut());
  const std::vector<std::string> boxes = prompt_->Texts();
  EXPECT_NE(std::find_if(boxes.begin(), boxes.end(),
                         [](const std::string& text) { return text.find("will now restart") != std::string::npos; }),
            boxes.end());

  ReleaseCall();
  ASSERT_TRUE(Until([&] { return monitor_->CloseRequested(); }));
  {
    const std::lock_guard guard(calls_.lock);
    EXPECT_EQ(calls_.answered, std::vector<std::string>{"a.req"});
  }
  EXPECT_EQ(calls_.peer.Requests(), 1);
  // Taken behind the request in hand, put back as written.
  EXPECT_EQ(root_.Read(kFolder + "b.req"), "C1 b.req");
  EXPECT_EQ(root_.Read(kFolder + "c.req"), "C1 c.req");
  EXPECT_EQ(TVSKKDRini().CreditCardProcessor, 1);
  EXPECT_TRUE(Until([&] {
    const std::vector<std::string> texts = prompt_->Texts();
    return std::find(texts.begin(), texts.end(), "Purge completed") != texts.end();
  }));
  EXPECT_TRUE(Shown("What the window asked (Offline) is taken before the next request"));
  EXPECT_TRUE(Shown("Enabling Offline Processing"));
  EXPECT_TRUE(Shown("Server shutdown"));

  // Each thread did its own work only.
  EXPECT_EQ(MisplacedThreadDuties(), "");
  EXPECT_EQ(MisplacedThreadMessages(), "");
  EXPECT_GT(ThreadDutyCount(TThreadDuty::RequestLoop, TThreadRole::Work), 0);
  EXPECT_EQ(ThreadDutyCount(TThreadDuty::LinkCall, TThreadRole::Work), 1);
  EXPECT_EQ(ThreadDutyCount(TThreadDuty::RequestWrite, TThreadRole::Work), 1);
  EXPECT_GE(ThreadDutyCount(TThreadDuty::WindowOpen, TThreadRole::Window), 7);
  for (const TThreadMessage message :
       {TThreadMessage::FormCreate, TThreadMessage::Offline, TThreadMessage::SetupHold, TThreadMessage::SetupDone,
        TThreadMessage::Purge, TThreadMessage::KeyChangeHold, TThreadMessage::KeyChangeDone,
        TThreadMessage::Processor, TThreadMessage::Status, TThreadMessage::TraceRows, TThreadMessage::Box,
        TThreadMessage::Close}) {
    EXPECT_GT(ThreadMessagePosts(message), 0) << ThreadMessageRow(message).name;
  }
}

// A stop asked (the shutdown message, as a signal gives it) while a dialog
// stands and a call is out: taken once the call is answered, it closes the
// dialog unanswered, and the server ends with the requests behind it put back.
TEST_F(WorkThreadTest, AStopWhileADialogStandsClosesItOnceTheRequestInHandIsAnswered) {
  StartWithCallHeldAndTwoBehind();
  QPointer<QWidget> setup;
  Then("quorlen::TfrmMonitorSetup", [&](QWidget* form) {
    setup = form;
    // As the message window's thread hands it over.
    NoteStopAsked(TStopRoute::Message);
    monitor_->ShutdownMessage();
    QTimer::singleShot(50, [&] {
      EXPECT_FALSE(monitor_->CloseRequested());
      ReleaseCall();
    });
  });
  Trigger("mnuSetup");
  // The dialog's own loop ended with the stop, not by its buttons.
  EXPECT_TRUE(monitor_->CloseRequested());
  EXPECT_TRUE(setup == nullptr || !setup->isVisible());
  EXPECT_EQ(openedDuringCall_, std::vector<bool>{true});
  {
    const std::lock_guard guard(calls_.lock);
    EXPECT_EQ(calls_.answered, std::vector<std::string>{"a.req"});
  }
  EXPECT_EQ(root_.Read(kFolder + "b.req"), "C1 b.req");
  EXPECT_EQ(root_.Read(kFolder + "c.req"), "C1 c.req");
  EXPECT_EQ(MisplacedThreadDuties(), "");
  EXPECT_EQ(MisplacedThreadMessages(), "");
}

// Setup's Save, given while a request's call is out, waits: its buttons off
// and the dialog saying why, nothing written, until the request is answered
// and the server has stopped for the dialog; then the owner's change is
// written and kept.
TEST_F(WorkThreadTest, SetupsSaveDuringACallWritesNothingBeforeTheRequestInHandIsAnswered) {
  StartWithCallHeldAndTwoBehind();
  const std::string settings = "Quorlen/QorlnSrv.ini";
  const std::string before = root_.Read(settings);
  const bool offline = TMonitorSetup().AutoEnableOffline;
  bool waited = false;
  bool saved = false;
  Then("quorlen::TfrmMonitorSetup", [&](QWidget* widget) {
    auto* form = static_cast<TfrmMonitorSetup*>(widget);
    form->Control<QCheckBox>("chkAutoEnableOffline")->setChecked(!offline);
    form->SaveButton()->click();
    waited = CallOut() && !form->SaveButton()->isEnabled() && !form->Control<QWidget>("btnExit")->isEnabled() &&
             !form->WorkWaitLabel()->text().isEmpty();
    // Held while the call is out: the dialog's own events go on meanwhile.
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(root_.Read(settings), before) << "written beside the request in hand";
    EXPECT_TRUE(CallOut());
    ReleaseCall();
    saved = Until([&] { return TMonitorSetup().AutoEnableOffline != offline; });
    EXPECT_TRUE(form->Control<QWidget>("btnExit")->isEnabled());
    EXPECT_TRUE(form->WorkWaitLabel()->text().isEmpty());
    Reject(form);
  });
  Trigger("mnuSetup");
  EXPECT_TRUE(waited);
  EXPECT_TRUE(saved) << ::testing::PrintToString(prompt_->Texts()) << root_.Read(settings);
  {
    const std::lock_guard guard(calls_.lock);
    EXPECT_EQ(calls_.answered, std::vector<std::string>{"a.req"});
  }
  EXPECT_EQ(MisplacedThreadMessages(), "");
}

// The owner's Stop from the log's menu, then each dialog that holds the work
// opened and closed: the server stays stopped, says so, and takes no request
// until the owner's Start.
TEST_F(WorkThreadTest, TheOwnersStopStaysAStopWhateverDialogOpensAndClosesMeanwhile) {
  Start();
  const auto popupItem = [&](const QString& caption) {
    for (QAction* action : monitor_->findChildren<QAction*>()) {
      if (action->text() == caption) return action;
    }
    return static_cast<QAction*>(nullptr);
  };
  QAction* stop = popupItem("St&op Quorlen Server");
  QAction* start = popupItem("St&art Quorlen Server");
  ASSERT_NE(stop, nullptr);
  ASSERT_NE(start, nullptr);
  stop->trigger();
  ASSERT_TRUE(Until([&] { return monitor_->Core().Stopped() && Status() == TMonitorCore::kStopped; }));
  struct TDialog {
    const char* action;
    const char* form;  // the modal it shows; null for one that shows none here
    TThreadMessage closed;
  };
  const TDialog dialogs[] = {
      {"mnuSetup", "quorlen::TfrmMonitorSetup", TThreadMessage::SetupDone},
      {"mnuEncryptionKeyManagement", "quorlen::TfrmEncryptionKey", TThreadMessage::KeyChangeDone},
      {"HistoryFileCheck1", nullptr, TThreadMessage::ConversionDone},
  };
  for (const TDialog& dialog : dialogs) {
    if (dialog.form != nullptr) Then(dialog.form, Reject);
    Trigger(dialog.action);
    const std::string said = std::string(ThreadMessageRow(dialog.closed).ask) +
                             ": the server stays stopped, as the window's Stop left it, until the log's Start "
                             "Quorlen Server";
    EXPECT_TRUE(Until([&] { return Shown(said); })) << dialog.action;
    EXPECT_TRUE(monitor_->Core().Stopped()) << dialog.action;
    EXPECT_EQ(Status(), TMonitorCore::kStopped) << dialog.action;
    EXPECT_FALSE(Shown(std::string(ThreadMessageRow(dialog.closed).ask) + ": the server starts again"))
        << dialog.action;
  }
  EXPECT_TRUE(answers_.empty());
  // A request written meanwhile waits for the owner's Start.
  root_.Write(kFolder + "a.req", "C1 a.req");
  start->trigger();
  EXPECT_TRUE(Until([&] { return calls_.peer.Requests() == 1; }));
  EXPECT_FALSE(monitor_->Core().Stopped());
  ReleaseCall();
  EXPECT_EQ(MisplacedThreadMessages(), "");
}

// No call between the threads blocks: a wait for the other thread is a row
// of the table, with what ends it.
TEST(ThreadMessagesTest, ABlockingCallBetweenTheThreadsIsRefused) {
  testing::QtTestApp();
  QObject receiver;
  bool ran = false;
  EXPECT_THROW(CrossThreads(&receiver, [&ran] { ran = true; }, Qt::BlockingQueuedConnection), std::logic_error);
  EXPECT_FALSE(ran);
  for (const TThreadMessage message : {TThreadMessage::Box, TThreadMessage::Release}) {
    EXPECT_NE(std::string(ThreadMessageRow(message).waits), "") << ThreadMessageRow(message).name;
  }
}

// The table: each message goes one way, named once.
TEST(ThreadMessagesTest, EachMessageHasOneRowAndOneWay) {
  std::set<std::string> names;
  int toWindow = 0;
  for (const TThreadMessageRow& row : kThreadMessages) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_NE(std::string(row.carries), "") << row.name;
    toWindow += row.way == TMessageWay::ToWindow;
  }
  EXPECT_GT(toWindow, 0);
  EXPECT_LT(toWindow, static_cast<int>(kThreadMessageCount));
}


// The inventory of the window's asks is the table: every message to the work
// but the threads' own machinery is an ask, named, with when it is taken.
TEST(ThreadMessagesTest, EveryAskOfTheWindowIsNamedWithWhenItIsTaken) {
  const std::set<TThreadMessage> machinery = {TThreadMessage::FormCreate, TThreadMessage::TraceLine,
                                              TThreadMessage::Release};
  for (const TThreadMessageRow& row : kThreadMessages) {
    SCOPED_TRACE(row.name);
    if (row.way == TMessageWay::ToWindow || machinery.count(row.message) > 0) {
      EXPECT_EQ(row.taken, TAskTaken::NoAsk);
      EXPECT_EQ(row.ask, nullptr);
      continue;
    }
    EXPECT_NE(row.taken, TAskTaken::NoAsk);
    ASSERT_NE(row.ask, nullptr);
    EXPECT_NE(std::string(row.ask), "");
    // A stop is what ends the work; nothing of it is left to settle.
    if (row.taken == TAskTaken::AsAStop) {
      EXPECT_EQ(row.atStop, TAskAtStop::Moot);
    }
  }
}

// Between two lines of a request, the check sees every ask of the table that
// holds the work, named as its row names it, and every stop of the stop
// table; the other messages wait for the request's end.
TEST(ThreadMessagesTest, TheLinesOfARequestEndAtEveryAskThatHoldsTheWorkAndEveryStop) {
  int holds = 0;
  for (const TThreadMessageRow& row : kThreadMessages) {
    SCOPED_TRACE(row.name);
    const std::function<const char*()> asked = AskedSinceNow();
    EXPECT_EQ(asked(), nullptr);
    NoteThreadMessage(row.message);
    const char* who = asked();
    if (row.taken == TAskTaken::AtTheLine) {
      ++holds;
      ASSERT_NE(who, nullptr);
      EXPECT_STREQ(who, row.ask);
      // Seen until the request ends, whatever comes after it.
      NoteThreadMessage(TThreadMessage::Purge);
      EXPECT_STREQ(asked(), row.ask);
    } else {
      EXPECT_EQ(who, nullptr);
    }
  }
  EXPECT_GT(holds, 0);
  for (const TStopWay& way : kStopWays) {
    SCOPED_TRACE(way.name);
    const std::function<const char*()> asked = AskedSinceNow();
    NoteStopAsked(way.route, way.signal);
    ASSERT_NE(asked(), nullptr);
    EXPECT_STREQ(asked(), "Stop");
  }
}

}  // namespace
}  // namespace quorlen
