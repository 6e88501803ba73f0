// The monitor without its window: start-up, the start and stop commands, the
// tick and the shutdown rules, with a recording view and processing that
// only notes what it was given.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/crypto/encryption_key.h"
#include "common/crypto/qv_encrypt.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/settings_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/card_key_change.h"
#include "common/system/security_service.h"
#include "common/system/system_helpers.h"
#include "platform/program_trust.h"
#include "platform/event_log.h"
#include "platform/fd_io.h"
#include "platform/ini_file.h"
#include "platform/local_server/server_connection.h"
#include "platform/named_lock.h"
#include "platform/system_root.h"
#include "server/installation/default_installation.h"
#include "server/jobs/waiting_spell.h"
#include "server/loop/monitor_core.h"
#include "server/loop/shutdown_signals.h"
#include "server/processing/offline_requests.h"
#include "server/loop/stop_ways.h"
#include "server/processors/base/requests_first.h"
#include "tests/common/conversion/history_fixture.h"
#include "tests/support/busy_port.h"
#include "tests/support/held_link_peer.h"
#include "tests/support/real_server.h"
#include "tests/support/running_key_service.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_root.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using testing::PromptScript;
using testing::TempRootTest;

class RecordingView : public TMonitorView {
 public:
  void SetCaption(const std::string& c) override { caption = c; }
  void SetStatusText(const std::string& t) override { statuses.push_back(t); }
  void ShowMonitor() override { ++shown; }
  void CreateTrayIcon() override { tray = true; }
  void WriteGridHeadings() override {}
  void ShowOfflinePanel(bool v) override { offlinePanel = v; }
  void SetServerStarted(bool s) override { started = s; }
  void ShowListenerProblem(const std::string& notice) override { listenerNotices.push_back(notice); }
  void SetTimerEnabled(bool e) override { timer = e; }
  bool TimerEnabled() const override { return timer; }
  void SetHoldLineTimerEnabled(bool e) override { holdLine = e; }
  bool HoldLineTimerEnabled() const override { return holdLine; }
  void CloseMainForm() override { ++closes; }
  // What the test's other threads ask while a call of the loop waits.
  void CallWaits() override {
    if (onMessages) onMessages();
  }
  // With holdQuestions the question stands until the test answers it
  // (standing), as the form's does; else the prompt answers it at once.
  void AskWithoutHolding(const std::string& text, const std::string& caption,
                         std::function<void(bool)> answered) override {
    if (!holdQuestions) {
      TMonitorView::AskWithoutHolding(text, caption, std::move(answered));
      return;
    }
    questions.push_back(text);
    standing = std::move(answered);
  }
  void CloseQuestion() override {
    standing = nullptr;
    ++questionsClosed;
  }

  std::string caption;
  std::vector<std::string> statuses;
  std::vector<std::string> listenerNotices;
  int shown = 0;
  bool tray = false;
  bool offlinePanel = false;
  bool started = false;
  bool timer = false;
  bool holdLine = false;
  int closes = 0;
  std::function<void()> onMessages;
  bool holdQuestions = false;
  std::vector<std::string> questions;
  std::function<void(bool)> standing;
  int questionsClosed = 0;
};

struct ProcessingLog {
  std::vector<std::string> folders;
  std::vector<std::string> processed;  // base names, in order
  std::function<void()> during;
  int reversalsStopped = 0;
};

// The one transaction every IP request of these tests holds.
TQVTran IPSale(bool answered) {
  TQVTran tran;
  tran.TRANSACTIONTYPE = ttPurchase;
  tran.ACCOUNT = "4111111111111111";
  tran.AMOUNT = "10.00";
  if (answered) {
    tran.RESULT_SUCCESS = true;
    tran.RESULT_DESCRIPTION = "APPROVED";
    tran.RESULT_APPROVALCODE = "TRNING";
  }
  return tran;
}

class RecordingProcessing : public TRequestProcessing {
 public:
  explicit RecordingProcessing(ProcessingLog& log) : log_(log) {}
  TFolderList GetTransactionFolders() override { return MakeFolderList(log_.folders); }
  std::vector<TQVTran> Process(TRequest& request, bool) override {
    const std::string path = request.GetFileName();
    log_.processed.push_back(path.substr(path.find_last_of('/') + 1));
    if (log_.during) log_.during();
    if (request.GetKind() == TRequest::kIPRequest) {
      request.SendReply("\"YTRNING\"\r\n\r\n");
      return {IPSale(true)};
    }
    // Answered: the request leaves its folder.
    std::string bytes;
    (void)ReadWholeFile(path, bytes);
    ::unlink(path.c_str());
    (void)WriteFileAtomic(path + ".answered", bytes);
    return {};
  }
  std::vector<TQVTran> ReadTransactions(TRequest&) override { return {IPSale(false)}; }
  void StopReversals() override { ++log_.reversalsStopped; }

 private:
  ProcessingLog& log_;
};

class MonitorCoreTest : public TempRootTest {
 protected:
  MonitorCoreTest() {
    ::setenv(kEventLogFileVariable, root_.File("events.log").c_str(), 1);
    SetProgramArguments({"QorlnSrv"});
    TDefaultInstallation installation;
    installation.ipPort = 0;
    PrepareDefaultInstallation(installation);
    log_.folders = {"C:\\Quorlen\\Transactions", "C:\\Quorlen\\Transactions\\Merchant1"};
  }
  ~MonitorCoreTest() override {
    core_.reset();
    ResetProgramArguments();
    ::unsetenv(kEventLogFileVariable);
  }

  void HoldKeyService() { ASSERT_TRUE(keyService_.Acquire()); }

  TMonitorCore& Core() {
    if (core_ == nullptr) {
      core_ = std::make_unique<TMonitorCore>(view_, [this] { return std::make_unique<RecordingProcessing>(log_); });
      core_->SetSecurityServiceWait(10ms);
    }
    return *core_;
  }

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const TLogRow& row : core_->Log().Ring().Rows()) lines.push_back(row.text);
    return lines;
  }
  int CountLines(const std::string& text) const {
    int n = 0;
    for (const std::string& line : Lines()) n += line == text;
    return n;
  }

  PromptScript prompt_;
  RecordingView view_;
  ProcessingLog log_;
  TNamedLock keyService_{KeyServiceLockName};
  std::unique_ptr<TMonitorCore> core_;
};

TEST_F(MonitorCoreTest, AStartedServerListensWaitsAndCleanedItsFolders) {
  HoldKeyService();
  root_.Write("Quorlen/Transactions/Merchant1/crash.hld", "held at the crash");
  root_.Write("Quorlen/Transactions/Merchant1/sys.pcc", "0\r\n");
  SetProgramArguments({"QorlnSrv", "/t"});

  ASSERT_EQ(Core().FormCreate({"QorlnSrv", "/t"}), TMonitorCore::TStartup::Running);
  EXPECT_EQ(view_.caption, "Quorlen Server - TRAINING MODE");
  EXPECT_TRUE(view_.tray);
  EXPECT_TRUE(view_.timer);
  EXPECT_TRUE(view_.started);
  EXPECT_EQ(view_.statuses.back(), "Waiting for transactions...");
  EXPECT_TRUE(Core().Listener().Active());
  EXPECT_GT(Core().Listener().Port(), 0);
  EXPECT_EQ(CountLines("Training Mode Enabled"), 1);
  EXPECT_EQ(CountLines("Quorlen Server Started"), 1);
  EXPECT_EQ(Lines().back(), std::string(150, '-'));

  EXPECT_FALSE(FileExists(root_.File("Quorlen/Transactions/Merchant1/crash.hld")));
  EXPECT_FALSE(FileExists(root_.File("Quorlen/Transactions/Merchant1/sys.pcc")));
  EXPECT_TRUE(FileExists(root_.File("Quorlen/Transactions/Merchant1/DezOri.INI")));
  EXPECT_TRUE(FileExists(root_.File("Quorlen/History/tran.qdb")));

  // The release: copies gone, a stop flag in every folder, the lock given back.
  core_.reset();
  EXPECT_FALSE(FileExists(root_.File("Quorlen/Transactions/Merchant1/DezOri.INI")));
  EXPECT_EQ(root_.Read("Quorlen/Transactions/Merchant1/sys.pcc"), "0\r\n");
  EXPECT_FALSE(TMonitorCore::ServerMutexExists());
}

// A port another program holds: said (trace, audit, standard error, window)
// once, and listened on as soon as it is free, which standard output is told.
TEST_F(MonitorCoreTest, APortThatCannotBeListenedOnIsSaidAndTriedAgain) {
  HoldKeyService();
  auto busy = std::make_unique<testing::BusyPort>();
  const std::string port = std::to_string(busy->Port());
  TMemIniFile setup(MapPath("C:\\Quorlen\\QorlnSrv.ini"));
  setup.WriteString("SETUP", "IPPORT", port);
  ASSERT_TRUE(setup.UpdateFile());
  Core().SetListenRetryInterval(20ms);
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  const TMonitorCore::TStartup started = Core().FormCreate({"QorlnSrv"});
  const std::string problem = "cannot listen on port " + port + ": Address already in use";
  const std::string notice = "TCP requests are not taken: " + problem + " (tried again every 20 milliseconds)";
  std::this_thread::sleep_for(30ms);
  Core().TimerTick();  // tried again, failed again: said once
  std::string errors = ::testing::internal::GetCapturedStderr();
  std::string output = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(started, TMonitorCore::TStartup::Running);
  EXPECT_FALSE(Core().Listener().Active());
  EXPECT_EQ(view_.statuses.back(), "Waiting for transactions... (" + problem + ")");
  EXPECT_EQ(Core().ListenerNotice(), notice);
  EXPECT_EQ(view_.listenerNotices, std::vector<std::string>{notice});
  EXPECT_EQ(errors, "QorlnSrv: " + notice + "\n");
  EXPECT_EQ(output.find("listening"), std::string::npos) << output;
  EXPECT_EQ(CountLines("IP Request Error - " + problem), 1);
  int audited = 0;
  for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log"))) {
    for (const std::string& text : entry.strings) audited += text == problem;
  }
  EXPECT_EQ(audited, 1);

  busy.reset();
  std::this_thread::sleep_for(30ms);
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  Core().TimerTick();
  Core().StopCommand();  // a stop and a start on the same port tell nothing new
  Core().StartCommand();
  errors = ::testing::internal::GetCapturedStderr();
  output = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(Core().Listener().Active());
  EXPECT_EQ(Core().Listener().Port(), std::stoi(port));
  EXPECT_EQ(CountLines("IP Request listener on port " + port + " listening again"), 1);
  EXPECT_EQ(view_.statuses.back(), "Waiting for transactions...");
  EXPECT_EQ(Core().ListenerNotice(), "");
  EXPECT_EQ(view_.listenerNotices, (std::vector<std::string>{notice, "", ""}));
  EXPECT_EQ(errors, "");
  EXPECT_EQ(output, "QorlnSrv listening on port " + port + ", process " + std::to_string(::getpid()) + "\n");
}

TEST_F(MonitorCoreTest, InvalidBankIdsKeepTheServerStopped) {
  HoldKeyService();
  {
    TVSKKDRini merchants;
    merchants.AddMerchant("2", "999999", "C:\\Quorlen\\Transactions\\Merchant2", "R");
    merchants.AddMerchant("3", "", "C:\\Quorlen\\Transactions\\Merchant3", "R");
    merchants.Save();
  }
  ASSERT_EQ(Core().FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Running);
  const std::string box = "An invalid Bank ID was detected.  Valid Bank IDs must be configured in Setup.";
  EXPECT_EQ(prompt_->Texts(), (std::vector<std::string>{box, box}));
  EXPECT_EQ(CountLines("Invalid Bank ID 999999 found."), 1);
  EXPECT_EQ(CountLines("Invalid Bank ID  found."), 1);
  EXPECT_EQ(CountLines("Quorlen Server Stopped"), 2);
  EXPECT_EQ(CountLines("Quorlen Server Started"), 0);
  EXPECT_FALSE(view_.timer);
  EXPECT_FALSE(Core().Listener().Active());
  EXPECT_EQ(view_.statuses.back(), "Quorlen Server stopped!");
  // A stop with PCCCOMPATIBILITY on leaves the flag, one line per stop.
  EXPECT_EQ(root_.Read("Quorlen/Transactions/Merchant1/sys.pcc"), "0\r\n0\r\n");
}

TEST_F(MonitorCoreTest, WithoutTheConnectionManagerTheServerTakesNoRequests) {
  HoldKeyService();
  core_ = std::make_unique<TMonitorCore>(
      view_, []() -> std::unique_ptr<TRequestProcessing> { throw std::runtime_error("no objects"); });
  core_->SetSecurityServiceWait(10ms);
  ASSERT_EQ(core_->FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Running);
  EXPECT_EQ(CountLines("ERROR: Start- the connection manager is not available; requests are not taken"), 1);
  EXPECT_EQ(CountLines("Quorlen Server Started"), 0);
  EXPECT_FALSE(view_.timer);
  EXPECT_FALSE(core_->Listener().Active());
}

TEST_F(MonitorCoreTest, WithoutTheKeyServiceTheServerFails) {
  ASSERT_FALSE(IsSecurityServiceRunning());
  EXPECT_EQ(Core().FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Failed);
  ASSERT_EQ(prompt_->Shown().size(), 1u);
  EXPECT_EQ(prompt_->Shown()[0].text, kSecurityServiceMissing);
  EXPECT_EQ(prompt_->Shown()[0].caption, "Quorlen");
  EXPECT_FALSE(Core().Listener().Active());
}

// A holder whose window the program could not bring up (another user's
// server, the headless unit's, or a process that only holds the file) is
// named, and the start fails, so a service manager tries again.
TEST_F(MonitorCoreTest, ASecondServerNamesTheHolderOfTheLockAndFails) {
  HoldKeyService();
  TNamedLock first(kServerLockName);
  ASSERT_TRUE(first.Acquire());
  EXPECT_EQ(Core().FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Failed);
  ASSERT_EQ(prompt_->Shown().size(), 1u);
  const std::string text = prompt_->Shown()[0].text;
  EXPECT_NE(text.find("is held by process " + std::to_string(::getpid()) + " ("), std::string::npos) << text;
  EXPECT_NE(text.find("not a Quorlen server"), std::string::npos) << text;
  // Nor is it said that a server runs.
  EXPECT_EQ(text.rfind("Quorlen Server cannot start for the system root ", 0), 0u) << text;
  EXPECT_FALSE(Core().Listener().Active());
}

// A lock file the server cannot open (here a folder at its place; an older
// installation's lock file of another user fails so too) is not another
// server: the start-up fails naming the file and the reason.
TEST_F(MonitorCoreTest, ALockThatCannotBeTakenIsAFailureNotAnotherServer) {
  HoldKeyService();
  const std::string lockFile = TNamedLock::LockFilePath(kServerLockName);
  ASSERT_TRUE(ForceDirectories(lockFile));
  try {
    (void)Core().FormCreate({"QorlnSrv"});
    FAIL() << "the start-up went on without its lock";
  } catch (const EQuorlenError& e) {
    EXPECT_NE(std::string(e.what()).find(lockFile), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("runs as the user"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(Core().Listener().Active());
}

TEST_F(MonitorCoreTest, TheConversionSwitchConvertsAndEndsBeforeTheServerStarts) {
  HoldKeyService();
  root_.Write("Quorlen/History/TRN_1.dat", testing::CreditLine(testing::TLayout::V31) + "\r\n");
  EXPECT_EQ(Core().FormCreate({"QorlnSrv", "/S", "/C"}), TMonitorCore::TStartup::End);
  EXPECT_EQ(view_.shown, 1);
  EXPECT_FALSE(view_.tray);
  EXPECT_FALSE(view_.timer);
  EXPECT_FALSE(Core().Listener().Active());
  EXPECT_FALSE(FileExists(root_.File("Quorlen/History/TRN_1.dat")));
  EXPECT_EQ(CountLines("Quorlen Server Started"), 0);
}

TEST_F(MonitorCoreTest, TheConversionCommandHoldsRequestsAndTheHoldLineTimerUntilItEnds) {
  HoldKeyService();
  ASSERT_EQ(Core().FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Running);
  view_.holdLine = true;
  root_.Write("Quorlen/History/TRN_1.dat", testing::CreditLine(testing::TLayout::V31) + "\r\n");
  Core().ConvertTransactionFilesCommand([&] {
    EXPECT_FALSE(view_.timer);
    EXPECT_FALSE(view_.holdLine);
    EXPECT_EQ(Core().ConversionWaitReason(), "");
    // A request dropped now waits: neither the wake-up nor the timer takes it.
    root_.Write("Quorlen/Transactions/Merchant1/during.req", "C1");
    Core().WakeUp();
    EXPECT_TRUE(log_.processed.empty());
    RunServerConversion();
  });
  EXPECT_FALSE(FileExists(root_.File("Quorlen/History/TRN_1.dat")));
  EXPECT_TRUE(view_.timer);
  EXPECT_TRUE(view_.holdLine);
  Core().TimerTick();
  EXPECT_EQ(log_.processed, std::vector<std::string>{"during.req"});

  // What was stopped before stays stopped.
  Core().StopCommand();
  view_.holdLine = false;
  Core().ConvertTransactionFilesCommand([] {});
  EXPECT_FALSE(view_.timer);
  EXPECT_FALSE(view_.holdLine);
}

TEST_F(MonitorCoreTest, TheTickRunsDueJobsFirstThenEveryRequestOldestFirst) {
  HoldKeyService();
  ASSERT_EQ(Core().FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Running);
  std::vector<std::string> order;
  Core().AddTimedJob({"due", [] { return true; }, [&] { order.push_back("due job"); }});
  Core().AddTimedJob({"not due", [] { return false; }, [&] { order.push_back("not due job"); }});
  log_.during = [&] { order.push_back("request"); };

  root_.Write("Quorlen/Transactions/Merchant1/second.req", "C1");
  root_.Write("Quorlen/Transactions/first.QVR", "<QVTRANSACTION/>");
  ASSERT_EQ(::system(("touch -d '2026-01-01 10:00:00' '" + root_.File("Quorlen/Transactions/first.QVR") + "'").c_str()), 0);
  root_.Write("Quorlen/Transactions/Merchant1/query.QVXMLREQ", "report");
  view_.statuses.clear();

  Core().TimerTick();
  EXPECT_EQ(order, (std::vector<std::string>{"due job", "request", "request"}));
  EXPECT_EQ(log_.processed, (std::vector<std::string>{"first.QVR", "second.req"}));
  // The status is set when the pass begins to process and when it ends, not per request.
  EXPECT_EQ(view_.statuses,
            (std::vector<std::string>{"Processing transaction, please wait...", "Waiting for transactions..."}));
  // Report queries wait in their folder until something takes them.
  EXPECT_TRUE(FileExists(root_.File("Quorlen/Transactions/Merchant1/query.QVXMLREQ")));
  EXPECT_TRUE(view_.timer);
  EXPECT_FALSE(Core().TickRunning());
}

TEST_F(MonitorCoreTest, AShutdownDuringATickWaitsForTheRequestsAnswer) {
  HoldKeyService();
  ASSERT_EQ(Core().FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Running);
  root_.Write("Quorlen/Transactions/Merchant1/one.req", "C1");
  std::size_t linesWhenAsked = 0;
  log_.during = [&] {
    Core().ShutdownMessage();
    Core().ShutdownMessage();  // a repeated post changes nothing
    EXPECT_EQ(view_.closes, 0);
    linesWhenAsked = Lines().size();
  };
  Core().TimerTick();
  EXPECT_TRUE(FileExists(root_.File("Quorlen/Transactions/Merchant1/one.req.answered")));
  EXPECT_EQ(view_.closes, 1);
  // The stop is said when it is asked; the shutdown only when it runs, once
  // the request is answered.
  const std::vector<std::string> lines = Lines();
  ASSERT_GT(linesWhenAsked, 0u);
  EXPECT_EQ(lines[linesWhenAsked - 1].rfind("Stop asked", 0), 0u) << lines[linesWhenAsked - 1];
  EXPECT_EQ(CountLines("Server shutdown"), 1);
  EXPECT_EQ(lines.back(), "Server shutdown");
  EXPECT_FALSE(view_.timer);
}

TEST_F(MonitorCoreTest, AStopDuringATickKeepsTheServerStopped) {
  HoldKeyService();
  ASSERT_EQ(Core().FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Running);
  root_.Write("Quorlen/Transactions/Merchant1/one.req", "C1");
  log_.during = [&] { Core().StopCommand(); };
  Core().TimerTick();
  EXPECT_EQ(log_.processed, std::vector<std::string>{"one.req"});
  EXPECT_FALSE(view_.timer);
  EXPECT_FALSE(view_.started);

  log_.during = {};
  Core().StartCommand();
  Core().TimerTick();
  EXPECT_TRUE(view_.timer);
}

TEST_F(MonitorCoreTest, RepeatedShutdownMessagesEndTheServerOnce) {
  HoldKeyService();
  ASSERT_EQ(Core().FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Running);
  // The next post arrives while the first one writes its log line.
  int posts = 10;
  Core().Log().SetPump([&] {
    if (posts-- > 0) Core().ShutdownMessage();
  });
  Core().ShutdownMessage();
  EXPECT_EQ(CountLines("Server shutdown"), 1);
  EXPECT_EQ(view_.closes, 1);
}

TEST_F(MonitorCoreTest, ExitAskedAndAnsweredNoLeavesTheTimersAsTheyWere) {
  HoldKeyService();
  ASSERT_EQ(Core().FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Running);
  Core().StopCommand();
  ASSERT_FALSE(view_.timer);
  prompt_->QueueAnswer(TPromptAnswer::No);
  Core().ExitCommand();
  EXPECT_EQ(prompt_->Texts().back(), "Exit Quorlen Server?");
  EXPECT_FALSE(view_.timer);
  EXPECT_FALSE(view_.holdLine);
  EXPECT_EQ(view_.closes, 0);

  Core().StartCommand();
  prompt_->QueueAnswer(TPromptAnswer::No);
  Core().ExitCommand();
  EXPECT_TRUE(view_.timer);

  prompt_->QueueAnswer(TPromptAnswer::Yes);
  Core().ExitCommand();
  EXPECT_EQ(view_.closes, 1);
  EXPECT_EQ(CountLines("Server shutdown"), 1);
}

// The tray's question holds nothing while it stands: requests are taken and
// answered (also one whose call began before it was asked), the timers run
// on; Yes asked during a request's call ends the server once it is answered,
// and "Server shutdown" is logged then.
TEST_F(MonitorCoreTest, TheTraysQuestionHoldsNothingWhileItStands) {
  HoldKeyService();
  ASSERT_EQ(Core().FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Running);
  view_.holdQuestions = true;
  const std::string folder = "Quorlen/Transactions/Merchant1/";
  // Asked while the first request is at its host.
  root_.Write(folder + "during.req", "C1");
  log_.during = [&] {
    if (view_.questions.empty()) Core().ExitCommand();
  };
  Core().TimerTick();
  ASSERT_EQ(view_.questions, std::vector<std::string>{"Exit Quorlen Server?"});
  EXPECT_TRUE(Core().ExitQuestionStands());
  EXPECT_TRUE(view_.timer);
  // A second "E&xit" finds it standing.
  Core().ExitCommand();
  EXPECT_EQ(view_.questions.size(), 1u);
  // Requests written while it stands are answered.
  root_.Write(folder + "after.req", "C1");
  Core().TimerTick();
  EXPECT_EQ(log_.processed, (std::vector<std::string>{"during.req", "after.req"}));
  EXPECT_TRUE(FileExists(root_.File(folder + "after.req.answered")));
  EXPECT_EQ(CountLines("Server shutdown"), 0);

  // No: nothing changes.
  std::exchange(view_.standing, nullptr)(false);
  EXPECT_FALSE(Core().ExitQuestionStands());
  EXPECT_TRUE(view_.timer);
  EXPECT_EQ(view_.closes, 0);

  // Yes given while a request is at its host: the request is answered, then the server ends.
  root_.Write(folder + "last.req", "C1");
  root_.Write(folder + "waits.req", "C1");
  log_.during = [&] {
    if (view_.standing == nullptr && log_.processed.size() == 3) {
      Core().ExitCommand();
      std::exchange(view_.standing, nullptr)(true);
      EXPECT_EQ(view_.closes, 0);
    }
  };
  Core().TimerTick();
  EXPECT_EQ(log_.processed.size(), 3u);
  EXPECT_EQ(view_.closes, 1);
  EXPECT_EQ(CountLines("Server shutdown"), 1);
  EXPECT_EQ(CountLines("Stop asked (the tray's Exit): the request in hand is answered, nothing more is taken; the "
                       "requests waiting stay in their folders for the next start"),
            1);
  // The request not begun stays in its folder as written.
  const bool lastFirst = log_.processed.back() == "last.req";
  EXPECT_EQ(root_.Read(folder + (lastFirst ? "waits.req" : "last.req")), "C1");
}

TEST_F(MonitorCoreTest, OfflineModeFromTheSettingsAndAFailOverUndoneAtStart) {
  HoldKeyService();
  {
    TMemIniFile ini(TMonitorSetup::FileName());
    ini.WriteString("SETUP", "AUTOENABLEOFFLINE", "1");
    ASSERT_TRUE(ini.UpdateFile());
    TVSKKDRini merchants;
    merchants.CommTypePrimary = "MODEM";
    merchants.CommTypeSecondary = "IP";
    merchants.Save();
  }
  ASSERT_EQ(Core().FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Running);
  EXPECT_TRUE(Core().Offline());
  EXPECT_TRUE(view_.offlinePanel);
  EXPECT_EQ(CountLines("Enabling Offline Processing"), 1);
  TVSKKDRini merchants;
  EXPECT_EQ(merchants.CommTypePrimary, "IP");
  EXPECT_EQ(merchants.CommTypeSecondary, "MODEM");
}

TEST_F(MonitorCoreTest, AClientMachineAsksBeforeRunning) {
  HoldKeyService();
  {
    TVSKKDRini merchants;
    merchants.UseLocalModem = false;
    merchants.Save();
  }
  prompt_->QueueAnswer(TPromptAnswer::No);
  EXPECT_EQ(Core().FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::End);
  ASSERT_FALSE(prompt_->Texts().empty());
  EXPECT_EQ(prompt_->Texts().back().rfind("Quorlen is currently configured on this computer as a client.", 0), 0u);
  EXPECT_EQ(CountLines("Quorlen Server Started"), 0);
}

// Asks in short steps until the test holds (at most 5 s).
bool Eventually(const std::function<bool()>& test) {
  for (int i = 0; i < 1500 && !test(); ++i) std::this_thread::sleep_for(10ms);
  return test();
}

// The audit entries that hold the text in one of their strings.
int CountAudits(const std::string& path, const std::string& text) {
  int n = 0;
  for (const TEventLogEntry& entry : ReadEventLogFile(path)) {
    for (const std::string& value : entry.strings) n += value.find(text) != std::string::npos;
  }
  return n;
}

// A key change cut short before its commit, as its journal left it: the
// start-up undoes it after the key-service check and reports it.
TEST_F(MonitorCoreTest, StartUpUndoesAnInterruptedKeyChange) {
  testing::RunningKeyService service;  // the key service's check and the repair ask it
  root_.Write("Quorlen/Offline/Offline.req", "under the old key\r\n");
  root_.Write("Quorlen/Offline/Offline.req.keychange", "under the new key\r\n");
  const std::string target = root_.File("Quorlen/Offline/Offline.req");
  root_.Write("etc/keychange.journal", "STATE\tprepared\nOLDKEY\t" + TQVEncrypt("new key").EncryptString("old key") +
                                           "\nFILE\t" + target + "\t" + target + ".keychange\n");

  Core().Log().RegisterAsTraceSink();
  ASSERT_EQ(Core().FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Running);
  EXPECT_FALSE(FileExists(KeyChangeJournalPath()));
  EXPECT_FALSE(FileExists(target + ".keychange"));
  EXPECT_EQ(root_.Read("Quorlen/Offline/Offline.req"), "under the old key\r\n");
  const std::string undone = "An interrupted card-data key change was undone";
  EXPECT_EQ(CountAudits(root_.File("events.log"), undone), 1);
  int traced = 0;
  for (const std::string& line : Lines()) traced += line.find(undone) != std::string::npos;
  EXPECT_EQ(traced, 1);
}

// The change refuses to run under a tick; its caller stops the server and
// the hold-line timer first.
TEST_F(MonitorCoreTest, NoKeyChangeWhileRequestsAreProcessed) {
  HoldKeyService();
  ASSERT_EQ(Core().FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Running);
  root_.Write("Quorlen/Transactions/Merchant1/a.req", "\"1\"\r\n");
  bool refused = false;
  log_.during = [&] {
    int rows = 0;
    refused = !TEncryptionKey().ChangeKeyAndReEncrypt("old key", "new key", {}, rows);
  };
  Core().TimerTick();
  EXPECT_TRUE(refused);
  EXPECT_EQ(prompt_->Texts().back(),
            "The card-data key cannot be changed while transactions are being processed.  Please try again.");
  EXPECT_TRUE(Core().KeyChangeBusyReason().empty());

  view_.holdLine = true;
  Core().StopForKeyChange();
  EXPECT_FALSE(view_.timer);
  EXPECT_FALSE(view_.holdLine);
  EXPECT_EQ(view_.statuses.back(), "Quorlen Server stopped!");
}

TEST_F(MonitorCoreTest, AfterAKeyChangeTheRestartProgramGetsTheServersSwitchesAndTheServerEnds) {
  HoldKeyService();
  ASSERT_EQ(Core().FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Running);
  // The restart program of the installation folder, recording how it was started.
  // The record appears whole: a file created empty and written after was
  // read empty by a test that saw it appear.
  // It lies in the program folder: nothing is started from the root's.
  ASSERT_TRUE(ForceDirectories(root_.File("programs"), 0755));
  SetProgramFolderForTesting(root_.File("programs"));
  root_.Write("programs/RivuvirUR",
              "#!/bin/sh\necho \"$*\" > \"$QUORLEN_ROOT/restart.tmp\" && mv \"$QUORLEN_ROOT/restart.tmp\" "
              "\"$QUORLEN_ROOT/restart.log\"\n");
  ASSERT_EQ(::chmod(root_.File("programs/RivuvirUR").c_str(), 0755), 0);
  SetProgramArguments({"/opt/quorlen/bin/QorlnSrv", "/T", "/S"});
  view_.timer = view_.holdLine = true;
  Core().RestartAfterKeyChange();
  EXPECT_TRUE(testing::Eventually([&] { return FileExists(root_.File("restart.log")); }));
  EXPECT_EQ(root_.Read("restart.log"), "/T /S\n");
  EXPECT_EQ(view_.closes, 1);
  EXPECT_FALSE(view_.timer);
  EXPECT_FALSE(view_.holdLine);
  EXPECT_EQ(CountLines("Server shutdown"), 1);

  // Without the program the server ends all the same.
  core_.reset();
  view_.closes = 0;
  ::unlink(root_.File("programs/RivuvirUR").c_str());
  ASSERT_EQ(Core().FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Running);
  Core().RestartAfterKeyChange();
  EXPECT_EQ(view_.closes, 1);
  SetProgramFolderForTesting("");
}

class MonitorCoreIPTest : public MonitorCoreTest {
 protected:
  MonitorCoreIPTest() {
    HoldKeyService();
    EXPECT_EQ(Core().FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Running);
    Core().Log().RegisterAsTraceSink();
  }

  // A client whose request is queued for the next tick.
  int QueuedClient() {
    // Counted before the client connects: the listener may queue the request
    // before send() returns.
    const std::size_t before = Core().IPRequests().Count();
    const int fd = testing::Connect(Core().Listener().Port());
    const std::string request = "C1,CLERK1,77,4111111111111111,3012,10.00\x04";
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    EXPECT_TRUE(Eventually([&] { return Core().IPRequests().Count() == before + 1; }));
    return fd;
  }
  // Closes the client and waits until the listener has seen it go.
  void Leave(int fd) {
    ::close(fd);
    EXPECT_TRUE(Eventually([&] { return Core().Listener().OpenConnections() == 0; }));
  }
  int Audits(const std::string& text) const { return CountAudits(root_.File("events.log"), text); }
};

// What a TCP client waiting untaken is answered and traced when the server stops.
constexpr char kStoppedAnswer[] = "\"N Server stopped before sending - not sent\"\r\n\r\n\x04";
constexpr char kClosedByTheStop[] =
    "IP request from 127.0.0.1 not processed: closed by the server's stop; answered not sent (411111XXXXXX1111 - "
    "10.00)";

// Asks the stop as `way` does while a request is at its host: a message or
// the session's end is noted by the thread that carries it, the main thread
// reading it only after the pass; a signal only runs its handler.
void AskStop(TMonitorCore& core, RecordingView& view, testing::PromptScript& prompt, const TStopWay& way) {
  switch (way.route) {
    case TStopRoute::Message:
    case TStopRoute::Session:
    case TStopRoute::Display:
      NoteStopAsked(way.route);
      break;
    case TStopRoute::Signal:
    case TStopRoute::LinkServers:
      ASSERT_EQ(::raise(way.signal), 0) << way.name;
      break;
    case TStopRoute::TrayQuestion:
      view.holdQuestions = true;
      core.ExitCommand();
      ASSERT_TRUE(core.ExitQuestionStands());
      ASSERT_EQ(::raise(way.signal), 0) << way.name;
      break;
    case TStopRoute::TrayExit:
      prompt->QueueAnswer(TPromptAnswer::Yes);
      core.ExitCommand();
      break;
    case TStopRoute::Restart:
    case TStopRoute::ProcessorRestart:
      core.RestartServer(way.route, false);
      break;
  }
}

// A link program's stand-in that holds each call until let go, and a
// connection to it: a request's processing calls it as a link does.
struct THeldLink {
  THeldLink() {
    EXPECT_TRUE(peer.Listening());
    EXPECT_EQ(TServerConnection::Connect(peer.Path(), connection), TServerConnection::TConnectResult::Connected);
  }
  // The call, whose wait serves the window's events (the view's messages).
  void Call() {
    std::string reply;
    EXPECT_TRUE(connection->Exchange("sale", reply));
    EXPECT_EQ(reply, "re:sale");
  }
  testing::HeldLinkPeer peer;
  std::shared_ptr<TServerConnection> connection;
};

// Every way of the stop table, asked while the first of three request files
// and a TCP request (in the order the loop takes them) is at its host, in
// its processing or while its call waits at its link program (the window's
// events served meanwhile): it is answered, the files not begun stay in
// their folder as their client wrote them, a client waiting is answered not
// sent and traced as closed by the stop, no timed job and no reversal due starts after it (not at the
// next tick or wake-up either), and the server ends once, however often the
// stop is asked again. The stop is said when the main thread learns of it,
// "Server shutdown" once the request in hand is answered.
TEST_F(MonitorCoreIPTest, EveryWayToStopEndsTheServerOnceTheRequestInHandIsAnswered) {
  const int signals = InstallShutdownSignals();
  ASSERT_GE(signals, 0);
  const std::string folder = "Quorlen/Transactions/Merchant1/";
  // What a client got before its connection closed.
  const auto reply = [&](int client) {
    std::string got;
    EXPECT_TRUE(Eventually([&] {
      char buffer[64];
      const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
      return n == 0;
    }));
    ::close(client);
    return got;
  };
  for (const bool inCall : {false, true})
  for (const TStopWay& way : kStopWays) {
    SCOPED_TRACE(std::string(way.name) + (inCall ? ", asked while the call waits at its link program" : ""));
    const std::string stopAsked = std::string("Stop asked (") + NotedAs(way).name +
                                  "): the request in hand is answered, nothing more is taken; the requests waiting "
                                  "stay in their folders for the next start";
    core_.reset();
    view_ = RecordingView();
    log_.processed.clear();
    log_.reversalsStopped = 0;
    ASSERT_EQ(Core().FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Running);
    Core().Log().RegisterAsTraceSink();
    int jobRuns = 0;
    Core().AddTimedJob({"due", [] { return true; }, [&] { ++jobRuns; }});
    for (const char* name : {"a.req", "b.req", "c.req"}) root_.Write(folder + name, name);
    const int client = QueuedClient();
    bool asked = false;
    THeldLink link;
    int steps = 0;
    log_.during = [&] {
      if (std::exchange(asked, true)) return;
      if (!inCall) {
        AskStop(Core(), view_, prompt_, way);
        return;
      }
      view_.onMessages = [&] {
        if (++steps == 1) {
          AskStop(Core(), view_, prompt_, way);
          return;
        }
        // Told while the call is out; nothing ends under it.
        EXPECT_EQ(CountLines(stopAsked), 1);
        EXPECT_EQ(CountLines("Server shutdown"), 0);
        EXPECT_EQ(view_.closes, 0);
        link.peer.Release();
      };
      link.Call();
      view_.onMessages = nullptr;
      Core().Log().AddLogLine(false, "Result: the call in hand");
    };
    Core().TimerTick();
    // The main thread reads the messages and the signal's byte afterwards,
    // and a second stop comes.
    DrainShutdownSignals(signals);
    Core().ShutdownMessage();
    Core().ShutdownMessage();
    Core().TimerTick();
    Core().WakeUp();

    ASSERT_EQ(log_.processed.size(), 1u);
    const std::string inHand = log_.processed.front();
    EXPECT_EQ(reply(client), inHand == "qviptemp.REQ" ? "\"YTRNING\"\r\n\r\n\x04" : kStoppedAnswer);
    EXPECT_EQ(CountLines(kClosedByTheStop), inHand == "qviptemp.REQ" ? 0 : 1);
    for (const char* name : {"a.req", "b.req", "c.req"}) {
      if (name != inHand) {
        EXPECT_EQ(root_.Read(folder + name), name);
      }
    }
    EXPECT_EQ(jobRuns, 1);
    EXPECT_EQ(log_.reversalsStopped, 1);
    EXPECT_EQ(view_.closes, 1);
    EXPECT_FALSE(view_.timer);
    EXPECT_FALSE(view_.holdLine);
    EXPECT_EQ(CountLines(stopAsked), 1);
    EXPECT_EQ(CountLines("Server shutdown"), 1);
    if (inCall) {
      EXPECT_GE(steps, 2);
      const std::vector<std::string> lines = Lines();
      const auto at = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) - lines.begin(); };
      EXPECT_LT(at(stopAsked), at("Result: the call in hand"));
      EXPECT_LT(at("Result: the call in hand"), at("Server shutdown"));
    }
    // A question left standing closes unanswered; its answer after would change nothing.
    EXPECT_FALSE(Core().ExitQuestionStands());
    EXPECT_EQ(view_.questionsClosed, way.route == TStopRoute::TrayQuestion ? 1 : 0);
    for (const char* name : {"a.req", "b.req", "c.req", "a.req.answered"}) ::unlink(root_.File(folder + name).c_str());
  }
}

// While a request's call waits at its link program the window's events are
// served, and every way into the request loop comes then: the timer, a
// request file's wake-up, a TCP client's request, the hold-line review, the
// timer again. None begins anything, and nothing more goes to a host, until
// the call is answered; then the pass takes what came, one request at a time.
TEST_F(MonitorCoreIPTest, TheRequestLoopCannotBeEnteredWhileACallIsInHand) {
  const std::string folder = "Quorlen/Transactions/Merchant1/";
  root_.Write(folder + "first.req", "C1");
  THeldLink link;
  int inProcess = 0;
  int mostInProcess = 0;
  int steps = 0;
  int client = -1;
  bool reviewed = false;
  bool reviewRan = false;
  log_.during = [&] {
    mostInProcess = std::max(mostInProcess, ++inProcess);
    if (log_.processed.size() == 1) link.Call();
    --inProcess;
  };
  view_.onMessages = [&] {
    if (++steps > 1) {
      if (steps == 2) link.peer.Release();
      return;
    }
    EXPECT_TRUE(Core().WorkInHand().Holds(TWorkInHand::TWork::Call));
    Core().TimerTick();
    root_.Write(folder + "second.req", "C1");
    // The folder watch tells of it.
    pollfd wake{Core().WakeFd(), POLLIN, 0};
    EXPECT_TRUE(Eventually([&] { return ::poll(&wake, 1, 0) == 1; }));
    Core().WakeUp();
    client = QueuedClient();
    Core().WakeUp();
    reviewed = Core().RunHoldLineReview([&] { reviewRan = true; });
    Core().TimerTick();
    EXPECT_EQ(log_.processed, std::vector<std::string>{"first.req"});
    EXPECT_EQ(link.peer.Requests(), 1);
  };
  Core().TimerTick();
  EXPECT_GE(steps, 2);
  EXPECT_FALSE(reviewed);
  EXPECT_FALSE(reviewRan);
  EXPECT_FALSE(Core().WorkInHand().Busy());
  // What came during the call waited for it, and is answered after it.
  Core().TimerTick();
  ASSERT_EQ(log_.processed.size(), 3u);
  EXPECT_EQ(log_.processed.front(), "first.req");
  EXPECT_NE(std::find(log_.processed.begin(), log_.processed.end(), "second.req"), log_.processed.end());
  EXPECT_EQ(mostInProcess, 1);
  ASSERT_GE(client, 0);
  EXPECT_EQ(testing::ReadAll(client), "\"YTRNING\"\r\n\r\n\x04");
  ::close(client);
  // Once nothing is in hand the review runs.
  EXPECT_TRUE(Core().RunHoldLineReview([&] { reviewRan = true; }));
  EXPECT_TRUE(reviewRan);
}

// Every way in of the table, asked from inside a call's wait, is kept out:
// no request begins and nothing else reaches the link; the stop, said at
// once, is taken once the call is answered. A way in the table that this
// test does not ask fails it.
TEST_F(MonitorCoreIPTest, EveryWayInIsKeptOutWhileACallIsInHand) {
  const std::string folder = "Quorlen/Transactions/Merchant1/";
  root_.Write(folder + "first.req", "C1");
  THeldLink link;
  bool converted = false;
  bool reviewed = false;
  const std::map<TWayIn, std::function<void()>> ask = {
      {TWayIn::Tick, [&] { Core().TimerTick(); }},
      {TWayIn::WakeUp,
       [&] {
         root_.Write(folder + "second.req", "C1");
         pollfd wake{Core().WakeFd(), POLLIN, 0};
         EXPECT_TRUE(Eventually([&] { return ::poll(&wake, 1, 0) == 1; }));
         Core().WakeUp();
       }},
      {TWayIn::HoldLineReview, [&] { reviewed = Core().RunHoldLineReview([] {}); }},
      {TWayIn::Shutdown, [&] { Core().RequestShutdown(); }},
      // The form opens at once; its run only once the hold is taken.
      {TWayIn::Posted,
       [&] {
         Core().ConvertTransactionFilesCommand([&] { converted = Core().ConversionWaitReason().empty(); });
       }},
      {TWayIn::KeyChange, [&] { EXPECT_FALSE(Core().KeyChangeBusyReason().empty()); }},
  };
  log_.during = [&] {
    if (log_.processed.size() == 1) link.Call();
  };
  int steps = 0;
  view_.onMessages = [&] {
    if (++steps > 1) {
      if (steps == 2) link.peer.Release();
      return;
    }
    for (const TWayInRow& row : kWaysIn) {
      SCOPED_TRACE(row.name);
      const auto asked = ask.find(row.way);
      ASSERT_NE(asked, ask.end()) << "a way in that this test does not ask";
      const int before = Core().WorkInHand().KeptOut(row.way);
      asked->second();
      EXPECT_GT(Core().WorkInHand().KeptOut(row.way), before) << "not kept out: " << row.meanwhile;
      EXPECT_EQ(log_.processed, std::vector<std::string>{"first.req"});
      EXPECT_EQ(link.peer.Requests(), 1);
      EXPECT_EQ(view_.closes, 0);
    }
  };
  Core().TimerTick();
  EXPECT_GE(steps, 2);
  // The conversion waited for the call, and the stop that came first ended the server.
  EXPECT_FALSE(converted);
  EXPECT_FALSE(reviewed);
  // The call was answered, then the stop taken: nothing more began.
  EXPECT_EQ(log_.processed, std::vector<std::string>{"first.req"});
  EXPECT_EQ(view_.closes, 1);
}

// The hold-line review's call serves the window's events too: a tick in it
// begins no request, and a stop asked then (a signal's note) is said at
// once and ends the server once the review's call is answered.
TEST_F(MonitorCoreIPTest, AStopAskedDuringTheReviewsCallEndsTheServerOnceItIsAnswered) {
  const std::string folder = "Quorlen/Transactions/Merchant1/";
  root_.Write(folder + "waits.req", "C1");
  THeldLink link;
  int steps = 0;
  view_.onMessages = [&] {
    if (++steps == 1) {
      Core().TimerTick();
      NoteStopAsked(TStopRoute::Signal, SIGTERM);
    } else {
      EXPECT_EQ(view_.closes, 0);
      link.peer.Release();
    }
  };
  ASSERT_TRUE(Core().RunHoldLineReview([&] {
    link.Call();
    Core().Log().AddLogLine(false, "Result: the review");
  }));
  EXPECT_TRUE(log_.processed.empty());
  EXPECT_EQ(view_.closes, 1);
  EXPECT_EQ(root_.Read(folder + "waits.req"), "C1");
  const std::vector<std::string> lines = Lines();
  const auto at = [&](const std::string& text) {
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(text, 0) == 0; }) -
           lines.begin();
  };
  EXPECT_LT(at("Stop asked (SIGTERM)"), at("Result: the review"));
  EXPECT_LT(at("Result: the review"), at("Server shutdown"));
  EXPECT_EQ(CountLines("Server shutdown"), 1);
}

// The window's stop command given while a TCP request's call waits at its
// link program: the port closes at once and the client waiting behind it is
// answered not sent then; the client in hand gets its answer, and the pass
// takes nothing more; the requests waiting stay in their folder.
TEST_F(MonitorCoreIPTest, TheStopCommandDuringACallLetsItsClientHaveItsAnswer) {
  const std::string folder = "Quorlen/Transactions/Merchant1/";
  const int port = Core().Listener().Port();
  const int client = QueuedClient();
  const int behind = QueuedClient();
  THeldLink link;
  log_.during = [&] {
    if (log_.processed.size() != 1) return;
    root_.Write(folder + "waits.req", "C1");
    link.Call();
    EXPECT_FALSE(view_.started);
    EXPECT_FALSE(Core().Listener().Active());
  };
  int steps = 0;
  view_.onMessages = [&] {
    if (++steps == 1) {
      Core().StopCommand();
      // Whatever is in hand: nobody else is let in or left waiting.
      EXPECT_LT(testing::Connect(port), 0);
      EXPECT_EQ(testing::ReadAll(behind), kStoppedAnswer);
      EXPECT_EQ(CountLines(kClosedByTheStop), 1);
    }
    if (steps == 2) link.peer.Release();
  };
  Core().TimerTick();
  EXPECT_EQ(testing::ReadAll(client), "\"YTRNING\"\r\n\r\n\x04");
  ::close(client);
  ::close(behind);
  EXPECT_EQ(log_.processed, std::vector<std::string>{"qviptemp.REQ"});
  EXPECT_FALSE(Core().Listener().Active());
  EXPECT_FALSE(view_.timer);
  EXPECT_EQ(root_.Read(folder + "waits.req"), "C1");
  EXPECT_EQ(CountLines("Answer not delivered to 127.0.0.1 (411111XXXXXX1111 - 10.00 - APPROVED TRNING)"), 0);
  EXPECT_EQ(CountLines(kClosedByTheStop), 1);
  // Started again, the request given up is not taken again; the file is.
  Core().StartCommand();
  Core().TimerTick();
  EXPECT_EQ(log_.processed, (std::vector<std::string>{"qviptemp.REQ", "waits.req"}));
}

// The dialogs of the commands that stop the server: each runs `during`.
class StoppingDialogs : public TMonitorDialogs {
 public:
  bool LogIn(std::string&, std::string&) override { return true; }
  bool ShowOfflineDialog(bool&) override { return false; }
  std::string ChooseOfflineFile(const std::string&) override { return ""; }
  void ShowServerSetup() override { during(); }
  bool ShowProcessorDialog(int&, int&) override { return false; }
  void ShowPurgeCCNumbersDialog(std::function<void(int, const std::string&)>) override {}
  void ShowEncryptionKeyDialog() override { during(); }
  void ShowAboutBox(const std::string&, const std::string&) override {}
  std::function<void()> during;
};

// Every stop of the window's commands, with a TCP client waiting untaken:
// the port is closed and the client answered not sent, traced as closed by
// the stop, before the command's dialog or work runs; no hold-line review
// runs meanwhile.
TEST_F(MonitorCoreIPTest, EveryStopOfTheWindowAnswersTheClientWaitingNotSent) {
  StoppingDialogs dialogs;
  Core().SetDialogs(&dialogs);
  struct Case {
    const char* name;
    std::function<void(const std::function<void()>& during)> stop;
  };
  const Case cases[] = {
      {"the Stop command", [&](const std::function<void()>& during) { Core().StopCommand(); during(); }},
      {"the Setup dialog",
       [&](const std::function<void()>& during) {
         dialogs.during = during;
         Core().RunCommand(TMonitorCore::TCommand::Setup);
       }},
      {"the key change",
       [&](const std::function<void()>& during) {
         dialogs.during = during;
         Core().RunCommand(TMonitorCore::TCommand::EncryptionKey);
       }},
      {"the conversion", [&](const std::function<void()>& during) { Core().ConvertTransactionFilesCommand(during); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Core().StartCommand();
    view_.holdLine = true;
    const int port = Core().Listener().Port();
    const int client = QueuedClient();
    const int before = CountLines(kClosedByTheStop);
    bool ran = false;
    c.stop([&] {
      ran = true;
      EXPECT_FALSE(view_.holdLine);
      EXPECT_FALSE(Core().RunHoldLineReview([] { ADD_FAILURE() << "a review while stopped"; }));
      EXPECT_LT(testing::Connect(port), 0);
      EXPECT_EQ(testing::ReadAll(client), kStoppedAnswer);
      EXPECT_EQ(CountLines(kClosedByTheStop), before + 1);
    });
    EXPECT_TRUE(ran);
    ::close(client);
    Core().TimerTick();
    EXPECT_TRUE(log_.processed.empty());
  }
  EXPECT_EQ(CountLines("IP request from 127.0.0.1 not processed: the client closed the connection before its turn "
                       "(411111XXXXXX1111 - 10.00)"),
            0);
}

// A client that waits untaken is traced as what happened: one that closed
// its connection, as such (and audited); one the server's own limit closes,
// answered not sent and traced as closed after its wait. The loop processes
// neither.
TEST_F(MonitorCoreIPTest, AClientNotAnsweredBeforeItsTurnIsTracedAsWhatHappened) {
  struct Case {
    const char* name;
    bool leaves;
    std::string answer;
    std::string trace;
    int audits;
  };
  const Case cases[] = {
      {"the client leaves", true, "",
       "IP request from 127.0.0.1 not processed: the client closed the connection before its turn "
       "(411111XXXXXX1111 - 10.00)",
       1},
      // However long its few looks took.
      {"its wait runs out", false, "\"N Server busy: not taken in time - not sent\"\r\n\r\n\x04",
       "IP request from 127.0.0.1 not processed: closed after * s, never taken; answered not sent "
       "(411111XXXXXX1111 - 10.00)",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIPListenerLimits limits;
    limits.pollInterval = 10ms;
    limits.maxPolls = c.leaves ? 100000 : 3;
    Core().SetListenerLimits(limits);
    const int client = QueuedClient();
    if (c.leaves) {
      Leave(client);
    } else {
      EXPECT_EQ(testing::ReadAll(client), c.answer);
      ::close(client);
    }
    Core().TimerTick();
    EXPECT_TRUE(log_.processed.empty());
    // The listener's own thread traced it.
    Core().Log().DrainPending();
    const std::size_t seconds = c.trace.find('*');
    int traced = 0;
    for (const std::string& line : Lines()) {
      traced += seconds == std::string::npos
                    ? line == c.trace
                    : line.size() >= c.trace.size() && line.rfind(c.trace.substr(0, seconds), 0) == 0 &&
                          line.compare(line.size() - (c.trace.size() - seconds - 1), std::string::npos,
                                       c.trace.substr(seconds + 1)) == 0;
    }
    EXPECT_EQ(traced, 1);
    EXPECT_EQ(Audits(c.trace), c.audits);
    EXPECT_EQ(Audits("4111111111111111"), 0);
  }
}

TEST_F(MonitorCoreIPTest, AnAnswerThatFindsItsClientGoneIsTracedAndAudited) {
  // A client that stays gets its answer, and nothing is reported.
  const int stays = QueuedClient();
  Core().TimerTick();
  EXPECT_EQ(testing::ReadAll(stays), "\"YTRNING\"\r\n\r\n\x04");
  ::close(stays);

  const int leaves = QueuedClient();
  log_.during = [&] { Leave(leaves); };
  Core().TimerTick();
  EXPECT_EQ(log_.processed, (std::vector<std::string>{"qviptemp.REQ", "qviptemp.REQ"}));
  const std::string text = "Answer not delivered to 127.0.0.1 (411111XXXXXX1111 - 10.00 - APPROVED TRNING)";
  EXPECT_EQ(CountLines(text), 1);
  EXPECT_EQ(Audits(text), 1);
  EXPECT_EQ(Audits("Answer not delivered"), 1);
}

// A drop of many files in one merchant folder is taken a turn at a time: a
// TCP request and a file in another folder, waiting when the drop came or
// coming while it is answered, are answered before the drop's last file.
TEST_F(MonitorCoreIPTest, ADropInOneFolderLetsRequestsOfOtherSourcesThroughBeforeItsLast) {
  constexpr int kDrop = 150;
  const std::time_t past = std::time(nullptr) - 60;
  for (int i = 0; i < kDrop; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "Quorlen/Transactions/Merchant1/d%04d.req", i);
    root_.Write(name, "C1,CLERK1,77,4111111111111111,3012,10.00\r\n");
    struct timespec times[2] = {{past, i * 1'000'000L}, {past, i * 1'000'000L}};
    ASSERT_EQ(::utimensat(AT_FDCWD, root_.File(name).c_str(), times, 0), 0);
  }
  root_.Write("Quorlen/Transactions/till.req", "C1,CLERK2,78,4111111111111111,3012,12.00\r\n");
  const int client = QueuedClient();
  log_.during = [&] {
    if (log_.processed.size() != 10) return;
    root_.Write("Quorlen/Transactions/late.req", "C1,CLERK3,79,4111111111111111,3012,14.00\r\n");
    // Past the interval within which the folders are not looked at again.
    std::this_thread::sleep_for(20ms);
  };
  Core().TimerTick();
  EXPECT_EQ(testing::ReadAll(client), "\"YTRNING\"\r\n\r\n\x04");
  ::close(client);
  const auto at = [&](const std::string& name) {
    return std::find(log_.processed.begin(), log_.processed.end(), name) - log_.processed.begin();
  };
  ASSERT_EQ(log_.processed.size(), static_cast<std::size_t>(kDrop + 3));
  EXPECT_LT(at("till.req"), at("d0149.req"));
  EXPECT_LT(at("qviptemp.REQ"), at("d0149.req"));
  EXPECT_LT(at("late.req"), at("d0149.req"));
  // The drop's own files in their order.
  std::vector<std::string> drop;
  std::copy_if(log_.processed.begin(), log_.processed.end(), std::back_inserter(drop),
               [](const std::string& name) { return name[0] == 'd'; });
  EXPECT_EQ(drop.size(), static_cast<std::size_t>(kDrop));
  EXPECT_TRUE(std::is_sorted(drop.begin(), drop.end()));
}

// A till's file and a TCP request that come while a drop's batch is answered
// wait for one of the drop's requests, not for the batch: each is answered
// before the batch ahead of it ends, and the drop's files keep their order.
TEST_F(MonitorCoreIPTest, ATillsRequestDuringADropsBatchIsAnsweredBeforeTheBatchEnds) {
  constexpr int kBatch = static_cast<int>(TTransactFileQueue::kTurn);
  constexpr int kDrop = 2 * kBatch;
  const std::time_t past = std::time(nullptr) - 60;
  for (int i = 0; i < kDrop; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "Quorlen/Transactions/Merchant1/d%04d.req", i);
    root_.Write(name, "C1,CLERK1,77,4111111111111111,3012,10.00\r\n");
    struct timespec times[2] = {{past, i * 1'000'000L}, {past, i * 1'000'000L}};
    ASSERT_EQ(::utimensat(AT_FDCWD, root_.File(name).c_str(), times, 0), 0);
  }
  int client = -1;
  log_.during = [&] {
    if (log_.processed.size() != 10) return;
    root_.Write("Quorlen/Transactions/till.req", "C1,CLERK2,78,4111111111111111,3012,12.00\r\n");
    client = QueuedClient();
    // Past the interval within which the folders are not looked at again.
    std::this_thread::sleep_for(20ms);
  };
  Core().TimerTick();
  ASSERT_GE(client, 0);
  EXPECT_EQ(testing::ReadAll(client), "\"YTRNING\"\r\n\r\n\x04");
  ::close(client);
  const auto at = [&](const std::string& name) {
    return std::find(log_.processed.begin(), log_.processed.end(), name) - log_.processed.begin();
  };
  ASSERT_EQ(log_.processed.size(), static_cast<std::size_t>(kDrop + 2));
  char batchEnd[32];
  std::snprintf(batchEnd, sizeof batchEnd, "d%04d.req", kBatch - 1);
  EXPECT_LT(at("till.req"), at(batchEnd));
  EXPECT_LT(at("qviptemp.REQ"), at(batchEnd));
  EXPECT_TRUE(FileExists(root_.File("Quorlen/Transactions/till.req.answered")));
  std::vector<std::string> drop;
  std::copy_if(log_.processed.begin(), log_.processed.end(), std::back_inserter(drop),
               [](const std::string& name) { return name[0] == 'd'; });
  EXPECT_EQ(drop.size(), static_cast<std::size_t>(kDrop));
  EXPECT_TRUE(std::is_sorted(drop.begin(), drop.end()));
}

// TCP requests that come while the pass's last batch is answered, more than
// are answered between its requests, are answered in the same pass.
TEST_F(MonitorCoreIPTest, TCPRequestsThatComeDuringTheLastBatchAreAnsweredInItsPass) {
  constexpr int kFiles = 2;
  for (int i = 0; i < kFiles; ++i) {
    root_.Write("Quorlen/Transactions/Merchant1/d" + std::to_string(i) + ".req",
                "C1,CLERK1,77,4111111111111111,3012,10.00\r\n");
  }
  std::vector<int> clients;
  log_.during = [&] {
    if (log_.processed.size() != 1) return;
    for (int i = 0; i < 3; ++i) clients.push_back(QueuedClient());
  };
  Core().TimerTick();
  ASSERT_EQ(clients.size(), 3u);
  for (const int client : clients) {
    EXPECT_EQ(testing::ReadAll(client), "\"YTRNING\"\r\n\r\n\x04");
    ::close(client);
  }
  EXPECT_EQ(log_.processed.size(), kFiles + clients.size());
}

// The request loop started by what arrives, not by the timer: the tests never
// tick; only the wake-up descriptor and WakeUp run the loop.
class MonitorCoreWakeTest : public MonitorCoreIPTest {
 protected:
  MonitorCoreWakeTest() {
    EXPECT_GE(Core().WakeFd(), 0);
    // What the start-up itself left in the folders.
    Core().WakeUp();
    log_.processed.clear();
  }

  bool WakeWaiting() {
    pollfd one{Core().WakeFd(), POLLIN, 0};
    return ::poll(&one, 1, 0) > 0;
  }
  // The wake-up the event loop would get; false when none comes.
  bool WakeUpArrives() {
    if (!Eventually([&] { return WakeWaiting(); })) return false;
    Core().WakeUp();
    return true;
  }
  // A request written whole under another name and renamed into place.
  void RenameIn(const std::string& name) {
    root_.Write("Quorlen/Transactions/Merchant1/" + name + ".tmp", "C1,CLERK1,77,4111111111111111,3012,10.00\r\n");
    ASSERT_EQ(std::rename(Merchant(name + ".tmp").c_str(), Merchant(name).c_str()), 0);
  }
  std::string Merchant(const std::string& name) const { return root_.File("Quorlen/Transactions/Merchant1/" + name); }
};

TEST_F(MonitorCoreWakeTest, ARenamedRequestFileAndATCPRequestAreAnsweredWithoutATick) {
  RenameIn("one.req");
  ASSERT_TRUE(WakeUpArrives());
  EXPECT_EQ(log_.processed, std::vector<std::string>{"one.req"});
  EXPECT_TRUE(FileExists(Merchant("one.req.answered")));
  EXPECT_TRUE(view_.timer);  // the fallback timer runs on

  const int client = QueuedClient();
  ASSERT_TRUE(WakeUpArrives());
  EXPECT_EQ(testing::ReadAll(client), "\"YTRNING\"\r\n\r\n\x04");
  ::close(client);
  EXPECT_EQ(log_.processed, (std::vector<std::string>{"one.req", "qviptemp.REQ"}));
}

TEST_F(MonitorCoreWakeTest, AFileStillBeingWrittenIsTakenOnlyAfterItsClose) {
  const std::string text = "C1,CLERK1,77,4111111111111111,3012,10.00\r\n";
  const int fd = ::open(Merchant("slow.req").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // The folder's notifications may make the wake-up readable (the file was
  // made); taking them does not start the loop before the writer's close.
  const auto nothingTaken = [&] {
    if (WakeWaiting()) Core().WakeUp();
    return log_.processed.empty() && FileExists(Merchant("slow.req"));
  };
  ASSERT_TRUE(WriteAll(fd, text.substr(0, 10)));
  EXPECT_TRUE(nothingTaken());
  ASSERT_TRUE(WriteAll(fd, text.substr(10)));
  EXPECT_TRUE(nothingTaken());
  EXPECT_FALSE(WakeWaiting());
  ::close(fd);
  ASSERT_TRUE(WakeUpArrives());
  EXPECT_EQ(log_.processed, std::vector<std::string>{"slow.req"});
  EXPECT_EQ(root_.Read("Quorlen/Transactions/Merchant1/slow.req.answered"), text);
}

// A request that arrives while the loop runs is known from its wake-up on:
// the reversals due give way to it across the end of the pass, until the
// pass that answers it ends.
TEST_F(MonitorCoreWakeTest, ARequestArrivingDuringTheLoopRunsItAgainRightAfter) {
  log_.during = [&] {
    log_.during = {};
    RenameIn("two.req");
    EXPECT_TRUE(Eventually([&] { return WakeWaiting(); }));
    // The work thread's own wake-up, come while the request is in hand.
    Core().WakeUp();
  };
  RenameIn("one.req");
  ASSERT_TRUE(WakeUpArrives());
  // Not re-entered: the second request waited for the first loop to end.
  EXPECT_EQ(log_.processed, std::vector<std::string>{"one.req"});
  EXPECT_TRUE(AnyRequestInHand());
  ASSERT_TRUE(WakeUpArrives());
  EXPECT_EQ(log_.processed, (std::vector<std::string>{"one.req", "two.req"}));
  EXPECT_FALSE(AnyRequestInHand());
}

// A report query calls no host: one that arrives while the loop runs holds
// no reversal back across the end of the pass, as a request file does
// (ARequestArrivingDuringTheLoopRunsItAgainRightAfter).
TEST_F(MonitorCoreWakeTest, AReportQueryArrivingDuringTheLoopHoldsNoReversalBack) {
  log_.during = [&] {
    log_.during = {};
    RenameIn("query.QVXMLREQ");
    EXPECT_TRUE(Eventually([&] { return WakeWaiting(); }));
    Core().WakeUp();
  };
  RenameIn("one.req");
  ASSERT_TRUE(WakeUpArrives());
  EXPECT_EQ(log_.processed, std::vector<std::string>{"one.req"});
  EXPECT_FALSE(AnyRequestInHand());
}

// Between two requests of one pass (where neither holds a mark of its own)
// no reversal's try may start.
TEST_F(MonitorCoreWakeTest, TheRequestsOfAPassGoBeforeTheReversalsDueBetweenThemToo) {
  std::vector<bool> between;
  Core().AddAfterRequest([&] { between.push_back(AnyRequestInHand()); });
  RenameIn("one.req");
  RenameIn("two.req");
  ASSERT_TRUE(WakeUpArrives());
  ASSERT_EQ(log_.processed, (std::vector<std::string>{"one.req", "two.req"}));
  ASSERT_FALSE(between.empty());
  EXPECT_EQ(std::count(between.begin(), between.end(), false), 0);
  EXPECT_FALSE(AnyRequestInHand());
}

// Points of sale that ask reports one after another keep a pass going: the
// queries hold no reversal back, and the jobs that may run within a pass
// (the rows of calls left) run while it goes on; the others wait for a tick.
TEST_F(MonitorCoreWakeTest, AStreamOfReportQueriesHoldsNoReversalAndKeepsNoJobOfAPassWaiting) {
  bool streaming = false;
  int withinPass = 0;
  int others = 0;
  Core().AddTimedJob({"of a pass", [] { return true; }, [&] { withinPass += streaming ? 1 : 0; }, true});
  Core().AddTimedJob({"of a tick", [] { return true; }, [&] { others += streaming ? 1 : 0; }});
  std::vector<bool> held;
  const auto started = std::chrono::steady_clock::now();
  int asked = 0;
  Core().SetReportQueryHandler([&](TRequestPtr request) {
    // The pass is under way (the tick's own jobs have run).
    streaming = true;
    held.push_back(AnyRequestInHand());
    ::unlink(request->GetFileName().c_str());
    // The next point of sale asks as soon as it has read its answer, until
    // a job of the pass has run (or long past the tick it would take).
    if (withinPass == 0 && std::chrono::steady_clock::now() - started < 20s) {
      std::this_thread::sleep_for(20ms);
      RenameIn("q" + std::to_string(++asked) + ".QVXMLREQ");
    }
  });
  RenameIn("q0.QVXMLREQ");
  ASSERT_TRUE(WakeUpArrives());
  streaming = false;
  EXPECT_GE(withinPass, 1);
  EXPECT_EQ(others, 0);
  ASSERT_FALSE(held.empty());
  EXPECT_EQ(std::count(held.begin(), held.end(), true), 0);
  EXPECT_FALSE(AnyRequestInHand());
}

// The tests never tick: wake-ups alone, each restarting the timer, still run
// the timed jobs once a tick's time has gone.
TEST_F(MonitorCoreWakeTest, WakeUpsFasterThanTheTimerRunTheTimedJobs) {
  int runs = 0;
  Core().AddTimedJob({"of a tick", [] { return true; }, [&] { ++runs; }});
  const auto started = std::chrono::steady_clock::now();
  for (int n = 0; runs == 0 && std::chrono::steady_clock::now() - started < 20s; ++n) {
    RenameIn("r" + std::to_string(n) + ".req");
    ASSERT_TRUE(WakeUpArrives());
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_GE(runs, 1);
}

TEST_F(MonitorCoreWakeTest, AStoppedServerIsNotWoken) {
  Core().StopCommand();
  RenameIn("one.req");
  ASSERT_TRUE(WakeUpArrives());
  EXPECT_TRUE(log_.processed.empty());
  EXPECT_TRUE(FileExists(Merchant("one.req")));
  EXPECT_FALSE(view_.timer);
  // Nothing is answered while stopped: nothing holds the reversals back.
  EXPECT_FALSE(AnyRequestInHand());
}


// The dialogs of the commands that change what the server does, each
// confirming at once: offline on, the second credit processor, a purge.
class ConfirmingDialogs : public TMonitorDialogs {
 public:
  bool LogIn(std::string&, std::string&) override { return true; }
  bool ShowOfflineDialog(bool& offline) override {
    offline = !offline;
    return true;
  }
  std::string ChooseOfflineFile(const std::string&) override { return ""; }
  void ShowServerSetup() override {}
  bool ShowProcessorDialog(int& credit, int& gift) override {
    credit = 1;
    gift = 0;
    return true;
  }
  void ShowPurgeCCNumbersDialog(std::function<void(int, const std::string&)> purge) override {
    purge(30, "11/17/2026");
  }
  void ShowEncryptionKeyDialog() override {}
  void ShowAboutBox(const std::string&, const std::string&) override {}
};

// A change the owner confirms and a stop (SIGTERM's note), both while the
// first request's call waits at its link program, in either order, and the
// change confirmed once the stop was taken (the window's last asks before it
// closes): each is carried out before the server ends, or traced and audited
// as not done, as its row of the message table says; none restarts the
// server, and the request behind the call stays as written. A row of the
// table that is not moot at a stop and that this test does not confirm fails it.
TEST_F(MonitorCoreIPTest, AChangeConfirmedBeforeTheEndIsDoneOrSaidNotDoneInEitherOrder) {
  const std::string folder = "Quorlen/Transactions/Merchant1/";
  ConfirmingDialogs dialogs;
  const std::string offlineFile = OfflineRequestFilePath();
  struct TChange {
    std::function<void()> confirm;
    std::function<bool()> done;
  };
  const std::map<TThreadMessage, TChange> changes = {
      {TThreadMessage::Offline,
       {[&] { Core().RunCommand(TMonitorCore::TCommand::SwitchOffline); },
        [] { return TVSKKDRini().OfflineProcessing; }}},
      {TThreadMessage::OfflineFile,
       {[&] {
          prompt_->QueueAnswer(TPromptAnswer::Yes);
          Core().RunCommand(TMonitorCore::TCommand::ProcessOfflineFile);
        },
        [&] { return !FileExists(offlineFile); }}},
      // Offline switched off with the spell waiting, and Yes to processing it.
      {TThreadMessage::OfflineReplay,
       {[&] {
          prompt_->QueueAnswer(TPromptAnswer::Yes);
          Core().RunCommand(TMonitorCore::TCommand::SwitchOffline);
        },
        [&] { return !FileExists(offlineFile); }}},
      {TThreadMessage::Processor,
       {[&] { Core().RunCommand(TMonitorCore::TCommand::Processor); },
        [] { return TVSKKDRini().CreditCardProcessor == 1; }}},
      {TThreadMessage::Purge,
       {[&] { Core().RunCommand(TMonitorCore::TCommand::PurgeCardNumbers); },
        [&] { return Audits("Credit card numbers purged.") > 0; }}},
  };
  enum class TOrder { ChangeThenStop, StopThenChange, ChangeAfterTheStopWasTaken };
  const std::pair<TOrder, const char*> orders[] = {{TOrder::ChangeThenStop, "the change, then the stop"},
                                                   {TOrder::StopThenChange, "the stop, then the change"},
                                                   {TOrder::ChangeAfterTheStopWasTaken, "the change after the stop"}};
  for (const TThreadMessageRow& row : kThreadMessages) {
    if (row.way != TMessageWay::ToWork || row.atStop == TAskAtStop::Moot) continue;
    const auto change = changes.find(row.message);
    ASSERT_NE(change, changes.end()) << row.name << ": a change this test does not confirm";
    for (const auto& [order, orderName] : orders) {
      SCOPED_TRACE(std::string(row.name) + ", " + orderName);
      core_.reset();
      view_ = RecordingView();
      log_.processed.clear();
      {
        TVSKKDRini merchants;
        merchants.OfflineProcessing = false;
        merchants.CreditCardProcessor = 0;
        merchants.Save();
        // The owner ends a spell: the server runs offline.
        TMonitorSetup setup;
        setup.AutoEnableOffline = row.message == TThreadMessage::OfflineReplay;
        setup.Save();
      }
      ForgetReplayConfirmed();
      ASSERT_TRUE(ForceDirectories(offlineFile.substr(0, offlineFile.find_last_of('/')), 0700));
      ASSERT_TRUE(WriteFileAtomic(offlineFile, "kept"));
      ASSERT_EQ(Core().FormCreate({"QorlnSrv"}), TMonitorCore::TStartup::Running);
      Core().Log().RegisterAsTraceSink();
      Core().SetDialogs(&dialogs);
      const int purged = Audits("Credit card numbers purged.");
      const int notDone = Audits(std::string(row.ask) + " was confirmed before the server was asked to stop");
      for (const char* name : {"a.req", "b.req"}) root_.Write(folder + name, name);
      THeldLink link;
      int steps = 0;
      log_.during = [&] {
        view_.onMessages = [&] {
          if (++steps > 1) {
            if (steps == 2) link.peer.Release();
            return;
          }
          if (order != TOrder::StopThenChange && order != TOrder::ChangeAfterTheStopWasTaken) change->second.confirm();
          NoteStopAsked(TStopRoute::Signal, SIGTERM);
          if (order == TOrder::StopThenChange) change->second.confirm();
        };
        link.Call();
        view_.onMessages = nullptr;
      };
      Core().TimerTick();
      ASSERT_EQ(view_.closes, 1);
      if (order == TOrder::ChangeAfterTheStopWasTaken) change->second.confirm();

      const std::string ask = row.ask;
      if (row.atStop == TAskAtStop::Done) {
        EXPECT_TRUE(change->second.done());
        EXPECT_EQ(CountLines(ask + " was confirmed before the server was asked to stop: it is carried out before the "
                                   "server ends"),
                  1);
      } else if (row.atStop == TAskAtStop::AtNextStart) {
        // Noted on disk: the next start carries it out, and the words say so.
        const std::string said = ask + " was confirmed before the server was asked to stop and was not done: the next "
                                       "start that runs online carries it out";
        EXPECT_FALSE(change->second.done());
        EXPECT_TRUE(ReplayConfirmed());
        EXPECT_EQ(CountLines(said), 1);
        EXPECT_EQ(CountLines("ask for it again"), 0);
        EXPECT_EQ(Audits(said), notDone + 1);
      } else {
        const std::string said = ask + " was confirmed before the server was asked to stop and was not done: ask "
                                       "for it again once the server runs";
        EXPECT_FALSE(change->second.done());
        EXPECT_EQ(CountLines("ERROR: " + said), 1);
        EXPECT_EQ(Audits(said), notDone + 1);
        EXPECT_EQ(Audits("Credit card numbers purged."), purged);
      }
      // The stop wins over a restart; the request behind the call waits as written.
      EXPECT_EQ(CountLines("Stop asked (the restart after a processor change): the request in hand is answered, "
                           "nothing more is taken; the requests waiting stay in their folders for the next start"),
                0);
      EXPECT_EQ(log_.processed, std::vector<std::string>{"a.req"});
      EXPECT_EQ(root_.Read(folder + "b.req"), "b.req");
      EXPECT_EQ(view_.closes, 1);
      for (const char* name : {"a.req.answered", "b.req"}) ::unlink(root_.File(folder + name).c_str());
    }
  }
}

}  // namespace
}  // namespace quorlen
