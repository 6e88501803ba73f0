// The server's timed jobs in process: the monitor core started on a default
// installation with a view that records the hold-line timer, processing that
// records the reviews and close-outs, stub fail-back links and a fixed clock;
// the report runs start a fake terminal program that records its arguments.
#include "server/jobs/server_timed_jobs.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/base/qv_constants.h"
#include "common/crypto/encryption_key.h"
#include "common/settings/gift_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/settings_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "common/system/system_helpers.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/ini_file.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "platform/program_trust.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"
#include "server/installation/default_installation.h"
#include "server/loop/monitor_core.h"
#include "server/jobs/scheduled_reports.h"
#include "tests/server_processors/gift/gift_web_peer.h"
#include "tests/support/real_server.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_root.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

// Stands in for the window and keeps what it is told. No timer runs behind it: holdLine and
// interval only show what the jobs asked for, and a test plays the tick itself by calling
// TimerHoldLineTimer.
class HoldLineView : public TMonitorView {
 public:
  void SetCaption(const std::string&) override {}
  void SetStatusText(const std::string& t) override { statuses.push_back(t); }
  void ShowMonitor() override {}
  void CreateTrayIcon() override {}
  void WriteGridHeadings() override {}
  void ShowOfflinePanel(bool) override {}
  void SetServerStarted(bool) override {}
  void SetTimerEnabled(bool e) override { timer = e; }
  bool TimerEnabled() const override { return timer; }
  void SetHoldLineTimerEnabled(bool e) override { holdLine = e; }
  bool HoldLineTimerEnabled() const override { return holdLine; }
  void SetHoldLineInterval(int ms) override { interval = ms; }
  void CloseMainForm() override { ++closes; }

  std::vector<std::string> statuses;
  bool timer = false;
  bool holdLine = false;
  // Starts at -1, which no case here expects, so an interval that was not set cannot pass for the
  // 0 expected of a 15-second hold time.
  int interval = -1;
  int closes = 0;
};

// Owned by the fixture and not by the processing, because the core gets its JobProcessing from a
// factory: counts and hooks kept here hold across however many objects that factory makes. An
// empty hook is skipped.
struct JobLog {
  int reviews = 0;
  int closeouts = 0;
  std::function<void()> duringReview;
  std::function<void()> duringCloseout;
};

class JobProcessing : public TRequestProcessing {
 public:
  explicit JobProcessing(JobLog& log) : log_(log) {}
  TFolderList GetTransactionFolders() override { return MakeFolderList({"C:\\Quorlen\\Transactions\\Merchant1"}); }
  std::vector<TQVTran> Process(TRequest&, bool) override { return {}; }
  std::vector<TQVTran> ReadTransactions(TRequest&) override { return {}; }
  int HoldLineTotalsReview(TRequest& request, bool) override {
    // The file name is the only thing that tells the review's request from another one, so it is
    // checked before the call is counted.
    EXPECT_NE(request.GetFileName().find("AHL^2.req"), std::string::npos);
    ++log_.reviews;
    if (log_.duringReview) log_.duringReview();
    return 1;
  }
  void GiftBatchCloseout(TRequest& request, bool) override {
    EXPECT_NE(request.GetFileName().find("AutoBatchCloseout.req"), std::string::npos);
    // Counted before the hook runs, so a close-out whose hook throws is still counted. The
    // close-out test relies on it: one good run and three failed ones give 4.
    ++log_.closeouts;
    if (log_.duringCloseout) log_.duringCloseout();
  }

 private:
  JobLog& log_;
};

// A day of December 2026 (the 14th is a Monday) at the given time.
LocalDateTime Time(int day, int hour, int minute = 0, int second = 0) {
  LocalDateTime t;
  t.year = 2026;
  t.month = 12;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  // Counts from Sunday the 13th as 0: the 14th gives 1 (Monday), the 15th gives 2, and the 20th is
  // 0 again. A day before the 13th could come out negative, so keep to the 13th or later.
  t.weekday = (day - 13) % 7;
  return t;
}

class ServerTimedJobsTest : public testing::TempRootTest {
 protected:
  // Order matters here: the default installation must be written before Merchants can load and
  // change its settings, and the clock is fixed at noon on Monday the 14th, before any test starts
  // the core, since the expected times are worked out from that noon.
  ServerTimedJobsTest() {
    ::setenv(kEventLogFileVariable, root_.File("events.log").c_str(), 1);
    SetProgramArguments({"QorlnSrv"});
    TDefaultInstallation installation;
    // Port 0 lets the system pick a free port, so tests do not collide on a fixed one. A test that
    // connects asks the listener for the port it got.
    installation.ipPort = 0;
    PrepareDefaultInstallation(installation);
    Merchants([](TVSKKDRini& m) { m.CreditCardProcessor = 0; });  // the first processor
    SetFixedLocalTimeForTesting(Time(14, 12));
  }
  ~ServerTimedJobsTest() override {
    // Takes things down in the reverse of Start's order. Report runs still under way are waited
    // for first; then the jobs go before the core they were built on, and the real clock comes
    // back only when neither can read it any more.
    if (jobs_ != nullptr) jobs_->WaitForReports();
    jobs_.reset();
    core_.reset();
    ResetClockForTesting();
    ResetProgramArguments();
    ::unsetenv(kEventLogFileVariable);
  }

  // The core started (its start-up runs the jobs' schedules) with the jobs installed.
  void Start() {
    ASSERT_TRUE(keyService_.Acquire());
    core_ = std::make_unique<TMonitorCore>(view_, [this] { return std::make_unique<JobProcessing>(log_); });
    core_->SetSecurityServiceWait(10ms);
    jobs_ = std::make_unique<TServerTimedJobs>(*core_, view_, links_);
    // Must come before FormCreate: the start-up already runs the schedules, and tests check their
    // results, such as the interval of 20000, straight after Start without a StartUp of their own.
    jobs_->Install();
    ASSERT_EQ(core_->FormCreate({"QorlnSrv", "/t"}), TMonitorCore::TStartup::Running);
  }
  // Loads the saved settings, changes them and saves them again, so fields left alone keep what an
  // earlier call gave them. Jobs already running are brought up to date by a following StartUp, or
  // by AfterRequest where a test plays a request that swapped the link.
  static void Merchants(const std::function<void(TVSKKDRini&)>& change) {
    TVSKKDRini merchants;
    change(merchants);
    merchants.Save();
  }
  static void Server(const std::function<void(TMonitorSetup&)>& change) {
    TMonitorSetup setup;
    change(setup);
    setup.Save();
  }
  // Kept by the setup's advanced page, not by TMonitorSetup::Save.
  static void HoldLine(bool enabled, int maxMinutes) {
    TMemIniFile ini(TMonitorSetup::FileName());
    ini.WriteBool("ADVANCEDHOLDLINE", "ENABLEHOLDLINE", enabled);
    ini.WriteInteger("ADVANCEDHOLDLINE", "MAXHOLDLINETIME", maxMinutes);
    ASSERT_TRUE(ini.UpdateFile());
  }
  // Writes just the two link keys and leaves the rest of the gift card file as it was, so a test
  // can set the host's address first and swap the link later.
  static void Gift(const std::string& primary, const std::string& secondary) {
    TMemIniFile gift(MapPath(FzIniPath));
    gift.WriteString("COMMTYPE", "COMMTYPEPRIMARY", primary);
    gift.WriteString("COMMTYPE", "COMMTYPESECONDARY", secondary);
    ASSERT_TRUE(gift.UpdateFile());
  }
  // Compares the whole text of a row, blanks and times included. It tells that a line was logged
  // at some point in the test, not when or how often, so a check after a later step needs a text
  // that the earlier steps could not have logged.
  bool Logged(const std::string& text) const {
    for (const TLogRow& row : core_->Log().Ring().Rows()) {
      if (row.text == text) return true;
    }
    return false;
  }
  static void At(const LocalDateTime& t) { SetFixedLocalTimeForTesting(t); }

  HoldLineView view_;
  JobLog log_;
  // Every link answers no by default, so a reconnect succeeds only where a test says so. Tests put
  // their own functions in before Start and change the answers afterwards through captured
  // variables.
  TFailBackLinks links_{[] { return false; }, [] { return false; }, [](bool) { return false; },
                        [] { return false; }};
  TNamedLock keyService_{KeyServiceLockName};
  // Declared after the view, the log and the links, which both are built with, so those outlive
  // them.
  std::unique_ptr<TMonitorCore> core_;
  std::unique_ptr<TServerTimedJobs> jobs_;
};

TEST_F(ServerTimedJobsTest, TheHoldLineIntervalAndHowLongTheLineIsHeld) {
  struct Case {
    const char* name;
    std::string commType;
    bool enabled;
    int holdLineTime, maxMinutes;
    int interval;  // after start-up
    int reviews;   // ticks before the hold ends (-1: never ends)
  };
  // The modem intervals are the hold time less ten seconds, in milliseconds: 16 s gives 6000 and
  // 30 s gives 20000, while 15 s gives 0 and no hold. The reviews stop before the maximum is
  // reached: 14 x 20 s is 280 s, and a fifteenth would make the full 300 s; 49 x 6 s is 294 s. The
  // IP link has its own 180000, whatever the two hold-line settings say. The "off" row needs the
  // row before it, whose 20000 it expects to find unchanged.
  const std::vector<Case> cases = {
      {"15 s", "MODEM", true, 15, 5, 0, 0},          {"16 s", "MODEM", true, 16, 5, 6000, 49},
      {"30 s, 5 min", "MODEM", true, 30, 5, 20000, 14}, {"max 0", "MODEM", true, 30, 0, 20000, 0},
      {"off (unchanged)", "MODEM", false, 30, 5, 20000, 0},      {"IP", "IP", false, 30, 0, 180000, -1},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Merchants([&](TVSKKDRini& m) {
      m.CommTypePrimary = c.commType;
      m.HoldLineTime = c.holdLineTime;
    });
    HoldLine(c.enabled, c.maxMinutes);
    // Reads the changed settings into the running jobs, so all the cases share one started core.
    jobs_->StartUp();
    EXPECT_EQ(jobs_->HoldLineInterval(), c.interval);
    // True starts a new hold with its count at zero; the false in the loop below carries the same
    // hold on, as at the end of a review. No review is really run here, only the arming is
    // counted.
    jobs_->ArmHoldLineTimer(true);
    int reviews = 0;
    // The limit of 100 ends the loop for a hold that does not end by itself. It lies well above
    // the largest finite count, 49, so reaching it can stand for "never ends".
    while (view_.holdLine && reviews < 100) {
      ++reviews;
      jobs_->ArmHoldLineTimer(false);
    }
    EXPECT_EQ(reviews, c.reviews < 0 ? 100 : c.reviews);
  }
}

// Plays two ticks over a balance file of two lines, first with a review that leaves it alone and
// then with one that adds a third. Both must end with the same two lines, so the trimming has to
// compare with the file as it was before the review and not simply drop the last line.
TEST_F(ServerTimedJobsTest, AReviewTrimsOnlyTheLineItAddedAndAShutdownWaitsForIt) {
  Merchants([](TVSKKDRini& m) {
    m.CommTypePrimary = "MODEM";
    m.HoldLineTime = 30;
  });
  HoldLine(true, 5);
  ForceDirectories(MapPath("C:\\TWL"));
  const std::string adm = MapPath("C:\\TWL\\ADM_BALFile.dat");
  ASSERT_TRUE(WriteFileAtomic(adm, "one\r\ntwo\r\n"));
  Start();
  EXPECT_EQ(view_.interval, 20000);

  // The review adds nothing (KdrCom writes no such line): nothing is removed.
  jobs_->TimerHoldLineTimer();
  EXPECT_EQ(log_.reviews, 1);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(adm, text));
  EXPECT_EQ(text, "one\r\ntwo\r\n");
  EXPECT_EQ(view_.statuses.back(), "Waiting for transactions...");
  EXPECT_TRUE(view_.holdLine);
  EXPECT_EQ(jobs_->HoldLineCount(), 1u);

  // A review that added its line has it removed; a shutdown asked for during
  // the review is carried out after it.
  log_.duringReview = [&] {
    ASSERT_TRUE(WriteFileAtomic(adm, "one\r\ntwo\r\nreview\r\n"));
    // Asked for from inside the review's call: the window must still be open at the check below,
    // and closed exactly once when the timer's handler has returned.
    core_->ShutdownMessage();
    EXPECT_EQ(view_.closes, 0);
  };
  jobs_->TimerHoldLineTimer();
  ASSERT_TRUE(ReadWholeFile(adm, text));
  EXPECT_EQ(text, "one\r\ntwo\r\n");
  EXPECT_EQ(view_.closes, 1);
}

TEST_F(ServerTimedJobsTest, OfflineOrEFSNetSendNoReview) {
  HoldLine(true, 5);
  // Has the core offline as soon as it has started, so even arming with a reset must leave the
  // timer off.
  Server([](TMonitorSetup& s) { s.AutoEnableOffline = true; });
  Merchants([](TVSKKDRini& m) { m.HoldLineTime = 30; });
  Start();
  jobs_->ArmHoldLineTimer(true);
  EXPECT_FALSE(view_.holdLine);  // offline

  Merchants([](TVSKKDRini& m) { m.CreditCardProcessor = 1; });
  jobs_->StartUp();
  jobs_->TimerHoldLineTimer();
  EXPECT_EQ(log_.reviews, 0);
}

// The offline consent dialog answers with the mode the test sets; every
// other dialog is not expected here.
class OfflineDialogs : public TMonitorDialogs {
 public:
  bool LogIn(std::string&, std::string&) override { return true; }
  // Returning true means the dialog was confirmed; the mode chosen goes back through the
  // reference.
  bool ShowOfflineDialog(bool& offline) override {
    offline = answer;
    return true;
  }
  std::string ChooseOfflineFile(const std::string&) override { return ""; }
  // The hook runs while the dialog counts as open, which lets a test look at the server's state at
  // that moment and not only after the command.
  void ShowServerSetup() override {
    if (onSetup) onSetup();
  }
  bool ShowProcessorDialog(int&, int&) override { return false; }
  void ShowPurgeCCNumbersDialog(std::function<void(int, const std::string&)>) override {}
  void ShowEncryptionKeyDialog() override {}
  void ShowAboutBox(const std::string&, const std::string&) override {}
  bool answer = false;
  std::function<void()> onSetup;
};

// The Setup dialog stops the server and the hold-line review with it: no
// review's call runs under the dialog, whose buttons the call's wait serves.
TEST_F(ServerTimedJobsTest, NoHoldLineReviewRunsUnderTheSetupDialog) {
  Merchants([](TVSKKDRini& m) { m.CommTypePrimary = "IP"; });
  Start();
  OfflineDialogs dialogs;
  testing::PromptScript prompt;
  core_->SetDialogs(&dialogs);
  jobs_->AfterRequest();
  jobs_->TimerHoldLineTimer();
  ASSERT_TRUE(view_.holdLine);
  // Starts as true so that the test also fails if the command never shows the dialog and the hook
  // does not run.
  bool underTheDialog = true;
  dialogs.onSetup = [&] { underTheDialog = view_.holdLine; };
  core_->RunCommand(TMonitorCore::TCommand::Setup);
  EXPECT_FALSE(underTheDialog);
}

// The window's Stop given during the hold-line review's call: the port
// closes then and a TCP client waiting is answered not sent; the review's
// end arms nothing, and no review runs while the server is stopped (not the
// timer's event that was on its way either). Once started again, the next
// request holds the line again.
TEST_F(ServerTimedJobsTest, TheStopDuringTheReviewsCallClosesThePortAndNoReviewFollowsUntilTheStart) {
  Merchants([](TVSKKDRini& m) { m.CommTypePrimary = "IP"; });
  Start();
  core_->Log().RegisterAsTraceSink();
  jobs_->AfterRequest();
  ASSERT_TRUE(view_.holdLine);
  const int port = core_->Listener().Port();
  const int client = testing::Connect(port);
  ASSERT_GE(client, 0);
  // The byte 4 at the end closes the request, and the answer expected below ends with the same
  // byte. The log line shows the card number with its first six and last four digits only.
  const std::string sale = "C1,CLERK1,77,4111111111111111,3012,10.00\x04";
  // With MSG_NOSIGNAL a connection already closed by the server shows up as a failed check here;
  // without it the signal could end the whole test program.
  ASSERT_EQ(::send(client, sale.data(), sale.size(), MSG_NOSIGNAL), static_cast<ssize_t>(sale.size()));
  // The request must be in the queue before the review starts. Otherwise the stop could come
  // before the server has read it, and there would be no waiting client to answer.
  ASSERT_TRUE(testing::Eventually([&] { return core_->IPRequests().Count() == 1; }));
  std::string answered;
  // The closed port and the client's answer are both checked inside the review's call, which shows
  // that the stop does this at once and does not put it off until the review returns.
  log_.duringReview = [&] {
    core_->StopCommand();
    EXPECT_LT(testing::Connect(port), 0);
    answered = testing::ReadAll(client);
  };
  jobs_->TimerHoldLineTimer();
  ::close(client);
  EXPECT_EQ(log_.reviews, 1);
  EXPECT_EQ(answered, "\"N Server stopped before sending - not sent\"\r\n\r\n\x04");
  EXPECT_TRUE(Logged("IP request from 127.0.0.1 not processed: closed by the server's stop; answered not sent "
                     "(411111XXXXXX1111 - 10.00)"));
  EXPECT_FALSE(view_.holdLine);
  EXPECT_EQ(view_.statuses.back(), TMonitorCore::kStopped);
  EXPECT_FALSE(core_->Listener().Active());
  // Plays the timer event that was already on its way when the server stopped, then the end of a
  // request. Neither may arm the timer or add to the one review counted so far.
  jobs_->TimerHoldLineTimer();
  jobs_->AfterRequest();
  EXPECT_FALSE(view_.holdLine);
  EXPECT_EQ(log_.reviews, 1);

  core_->StartCommand();
  jobs_->AfterRequest();
  EXPECT_TRUE(view_.holdLine);
  jobs_->TimerHoldLineTimer();
  EXPECT_EQ(log_.reviews, 2);
}

TEST_F(ServerTimedJobsTest, SwitchingOfflineOnEndsTheHoldAndSwitchingItOffLeavesItToTheNextRequest) {
  Merchants([](TVSKKDRini& m) { m.CommTypePrimary = "IP"; });
  Start();
  OfflineDialogs dialogs;
  testing::PromptScript prompt;
  core_->SetDialogs(&dialogs);
  jobs_->AfterRequest();
  // Runs one review so that the count stands at 1; only then does the 0 expected after the switch
  // show that the hold was reset and not merely paused.
  jobs_->TimerHoldLineTimer();
  ASSERT_TRUE(view_.holdLine);
  ASSERT_EQ(jobs_->HoldLineCount(), 1u);

  // On: re-armed with reset while offline, the hold ends and its count starts again.
  dialogs.answer = true;
  core_->RunCommand(TMonitorCore::TCommand::SwitchOffline);
  ASSERT_TRUE(core_->Offline());
  EXPECT_TRUE(Logged("Enabling Offline Processing"));
  EXPECT_FALSE(view_.holdLine);
  EXPECT_EQ(jobs_->HoldLineCount(), 0u);
  jobs_->AfterRequest();  // a request answered offline
  EXPECT_FALSE(view_.holdLine);

  // Off: the hold stays off until a request processed online arms it.
  prompt->ClearShown();
  dialogs.answer = false;
  core_->RunCommand(TMonitorCore::TCommand::SwitchOffline);
  ASSERT_FALSE(core_->Offline());
  EXPECT_EQ(prompt->Texts(), std::vector<std::string>{"Offline Processing has been Disabled."});
  EXPECT_FALSE(view_.holdLine);
  jobs_->AfterRequest();
  EXPECT_TRUE(view_.holdLine);
  // Still the single review from before the switch: neither changing the mode nor arming the timer
  // runs one.
  EXPECT_EQ(log_.reviews, 1);
}

TEST_F(ServerTimedJobsTest, ASwappedLinkIsTriedAgainEveryTwoMinutesAndSwitchedBack) {
  bool pingAnswers = false;
  bool giftAnswers = false;
  // The link is called with leave to try the secondary, because after the swap IP is the secondary
  // one and the modem the primary.
  links_.pingGatewayHosts = [&](bool trySecondary) {
    EXPECT_TRUE(trySecondary);
    return pingAnswers;
  };
  links_.giftTestConnection = [&] { return giftAnswers; };
  Start();
  // With IP still the primary link there is nothing to come back to, so no attempt has a time yet.
  EXPECT_FALSE(TServerTimedJobs::Scheduled(jobs_->NextIPReconnect()));

  // A request swapped both links to the modem.
  Merchants([](TVSKKDRini& m) {
    m.CommTypePrimary = "MODEM";
    m.CommTypeSecondary = "IP";
  });
  Gift("MODEM", "IP");
  jobs_->AfterRequest();
  EXPECT_TRUE(Logged("Next IP re-connect attempt at 12/14/2026 12:02:00 pm"));
  EXPECT_TRUE(Logged("Next Fennick IP re-connect attempt at 12/14/2026 12:02:00 pm"));
  EXPECT_FALSE(jobs_->IsIPReconnectDue());
  // A later request does not postpone it.
  At(Time(14, 12, 1));
  jobs_->AfterRequest();
  At(Time(14, 12, 2, 1));
  ASSERT_TRUE(jobs_->IsIPReconnectDue());
  ASSERT_TRUE(jobs_->IsGiftIPReconnectDue());

  // Failed attempts: the next one two minutes later.
  jobs_->ReconnectIP();
  jobs_->ReconnectGiftIP();
  EXPECT_TRUE(Logged("IP Re-Connection attempt started"));
  EXPECT_TRUE(Logged("Fennick IP Re-Connection attempt started"));
  EXPECT_TRUE(Logged("Next IP re-connect attempt at 12/14/2026 12:04:01 pm"));
  EXPECT_FALSE(jobs_->IsIPReconnectDue());

  At(Time(14, 12, 4, 2));
  pingAnswers = giftAnswers = true;
  jobs_->ReconnectIP();
  jobs_->ReconnectGiftIP();
  EXPECT_TRUE(Logged("IP host pinged successfully - Switching back to IP"));
  EXPECT_TRUE(Logged("Fennick IP connected successfully - Switching back to IP"));
  const TVSKKDRini merchants;
  // Switching back exchanges the two links, so the modem stays as the secondary to fall back on.
  // The settings are loaded afresh, which shows that the change was saved and not just held in
  // memory.
  EXPECT_EQ(merchants.CommTypePrimary + "/" + merchants.CommTypeSecondary, "IP/MODEM");
  const TGiftIni gift;
  EXPECT_EQ(gift.CommTypePrimary + "/" + gift.CommTypeSecondary, "IP/MODEM");
  EXPECT_FALSE(TServerTimedJobs::Scheduled(jobs_->NextIPReconnect()));
  EXPECT_FALSE(TServerTimedJobs::Scheduled(jobs_->NextGiftIPReconnect()));
}

TEST_F(ServerTimedJobsTest, TheGiftLinkComesBackWhenItsQueryInterfaceAnswersTheConnectionTest) {
  testing::GiftWebHost host(root_.File("gift-web"), R"({"answers": {"*": [{"lines": ["202"]}]}})");
  ASSERT_GT(host.Port(), 0);
  {
    TMemIniFile gift(MapPath(FzIniPath));
    gift.WriteString("IP SETTINGS", "TESTURL", host.Url());
    gift.WriteString("IP SETTINGS", "CABUNDLE", testing::TestCaBundle());
    ASSERT_TRUE(gift.UpdateFile());
  }
  // Only the gift card's connection test is the real one; the other links stay stubs. It is put in
  // before Start, like the stubs in the other tests.
  links_.giftTestConnection = RealFailBackLinks().giftTestConnection;
  Start();
  Gift("MODEM", "IP");  // a request swapped it
  jobs_->AfterRequest();
  At(Time(14, 12, 2, 1));
  ASSERT_TRUE(jobs_->IsGiftIPReconnectDue());
  // The attempt runs off the request loop: the job stays due until its outcome is in.
  jobs_->ReconnectGiftIP();
  // Waits in real time, at most 600 x 100 ms or one minute, while the fixed clock stands still.
  // Each further call to ReconnectGiftIP gives the jobs the chance to take in the outcome, which
  // is what ends the job's being due.
  for (int tick = 0; tick < 600 && jobs_->IsGiftIPReconnectDue(); ++tick) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    jobs_->ReconnectGiftIP();
  }
  EXPECT_TRUE(Logged("Fennick IP connected successfully - Switching back to IP"));
  const TGiftIni gift;
  EXPECT_EQ(gift.CommTypePrimary + "/" + gift.CommTypeSecondary, "IP/MODEM");
  // One query for all those calls: calling again while an attempt is under way must not start a
  // second one.
  ASSERT_EQ(host.Queries().size(), 1u);
  EXPECT_EQ(host.Queries()[0].query.substr(0, 32), "OPCODE=QINQ&ACT=7000000000000000");
}

TEST_F(ServerTimedJobsTest, AConnectedVpnSwitchesBackAtOnceAndEFSNetIsNeverTried) {
  Merchants([](TVSKKDRini& m) {
    m.CommTypePrimary = "MODEM";
    m.CommTypeSecondary = "IP";
    m.IPType = "IPVPN";
  });
  int connects = 0;
  links_.vpnIsConnected = [] { return true; };
  // Would succeed if it were called, so the outcome alone could not show a needless connect; the
  // counter does.
  links_.vpnConnect = [&] { return ++connects > 0; };
  Start();
  // Start-up switched the link back; swap it again as a request would.
  Merchants([](TVSKKDRini& m) {
    m.CommTypePrimary = "MODEM";
    m.CommTypeSecondary = "IP";
  });
  jobs_->AfterRequest();
  // Called without moving the clock on, so it is the connected VPN and not the passing of the two
  // minutes that brings the link back.
  jobs_->ReconnectIP();
  EXPECT_TRUE(Logged("VPN already connected - Switching back to IP"));
  EXPECT_EQ(connects, 0);
  EXPECT_EQ(TVSKKDRini().CommTypePrimary, "IP");

  Merchants([](TVSKKDRini& m) {
    m.CreditCardProcessor = 1;
    m.CommTypePrimary = "MODEM";
    m.CommTypeSecondary = "IP";
  });
  jobs_->StartUp();
  // An hour on, far past the two minutes after which a swapped link would be due, and still
  // nothing is due for this processor.
  At(Time(14, 13));
  EXPECT_FALSE(jobs_->IsIPReconnectDue());
}

TEST_F(ServerTimedJobsTest, SchedulesAreTodayOrTomorrow) {
  struct Case {
    int hour;
    std::string report, closeout;
  };
  // The clock stands at noon: 11:00 has passed, so it falls on the 15th, while 13:00 is still
  // ahead and stays on the 14th. The second round changes the settings under the running core and
  // has StartUp work the times out again.
  for (const Case& c : std::vector<Case>{{11, "12/15/2026 11:00:00 am", "12/15/2026 11:00:00 am"},
                                         {13, "12/14/2026 01:00:00 pm", "12/14/2026 01:00:00 pm"}}) {
    SCOPED_TRACE(c.hour);
    Server([&](TMonitorSetup& s) {
      s.ScheduledReportingEnabled = true;
      // The time of day is kept as the time since midnight, so 13 hours means 1 pm.
      s.StartTime = std::chrono::hours(c.hour);
    });
    Merchants([&](TVSKKDRini& m) {
      m.GiftAutoBatchClose = true;
      m.GiftBatchCloseTime = std::chrono::hours(c.hour);
    });
    if (core_ == nullptr) {
      Start();
    } else {
      jobs_->StartUp();
    }
    EXPECT_TRUE(Logged("Next time scheduled report at   " + c.report));
    EXPECT_TRUE(Logged("Next auto Gift Card Batch Closeout at " + c.closeout));
  }
  At(Time(14, 13, 0, 1));
  EXPECT_TRUE(jobs_->IsScheduledReportDue());
  EXPECT_TRUE(jobs_->IsGiftBatchCloseoutDue());

  // Due a moment after their time, the jobs run and are next due tomorrow.
  LocalDateTime justAfter = Time(14, 13);
  // Puts the clock at 13:00:00.400, in the same second as the scheduled time. A comparison by
  // whole seconds that took 13:00:00 as still to come would schedule the job for today again and
  // run it twice.
  justAfter.millisecond = 400;
  At(justAfter);
  ASSERT_TRUE(jobs_->IsGiftBatchCloseoutDue());
  jobs_->RunGiftBatchCloseout();
  // Only the rescheduling is called, since this test installs no report program. The close-out
  // above sets its own next time as part of its run.
  jobs_->ScheduleReport();
  EXPECT_TRUE(Logged("Next time scheduled report at   12/15/2026 01:00:00 pm"));
  EXPECT_TRUE(Logged("Next auto Gift Card Batch Closeout at 12/15/2026 01:00:00 pm"));
  EXPECT_FALSE(jobs_->IsGiftBatchCloseoutDue());
  EXPECT_FALSE(jobs_->IsScheduledReportDue());
}

TEST_F(ServerTimedJobsTest, AGiftCloseOutRunsAndOneThatRaisesIsTriedTwiceMore) {
  Merchants([](TVSKKDRini& m) {
    m.GiftAutoBatchClose = true;
    m.GiftBatchCloseTime = std::chrono::hours(13);
  });
  Start();
  At(Time(14, 13, 0, 1));
  ASSERT_TRUE(jobs_->IsGiftBatchCloseoutDue());
  jobs_->RunGiftBatchCloseout();
  EXPECT_EQ(log_.closeouts, 1);
  EXPECT_TRUE(Logged("Gift Auto Batch Closeout started"));
  EXPECT_EQ(view_.statuses.back(), "Waiting for transactions...");
  EXPECT_TRUE(Logged("Next auto Gift Card Batch Closeout at 12/15/2026 01:00:00 pm"));

  // Thrown out of the processing's call. The job has to catch it, log its text and plan another
  // try; if it got through, the test itself would fail.
  log_.duringCloseout = [] { throw std::runtime_error("the host is gone"); };
  At(Time(15, 13, 0, 1));
  // Each retry comes five minutes after the failed try, which runs a second past its due time:
  // 13:00:01 gives 13:05:01, tried at 13:05:02, which gives 13:10:02. The third failure gives up
  // for the day.
  const std::vector<std::string> expected = {"12/15/2026 01:05:01 pm", "12/15/2026 01:10:02 pm"};
  for (int attempt = 0; attempt < 3; ++attempt) {
    ASSERT_TRUE(jobs_->IsGiftBatchCloseoutDue()) << attempt;
    jobs_->RunGiftBatchCloseout();
    EXPECT_FALSE(jobs_->IsGiftBatchCloseoutDue());
    if (attempt < 2) {
      EXPECT_TRUE(Logged("ERROR: RunGiftBatchCloseout- the host is gone; tried again at " + expected[attempt]));
      // Moves to one second past the retry just planned: 13:05:02 after the first failure,
      // 13:10:03 after the second.
      At(Time(15, 13, 5 * (attempt + 1), attempt + 2));
    }
  }
  EXPECT_EQ(log_.closeouts, 4);
  EXPECT_TRUE(Logged("ERROR: RunGiftBatchCloseout- the host is gone; no more tries today"));
  EXPECT_TRUE(Logged("Next auto Gift Card Batch Closeout at 12/16/2026 01:00:00 pm"));
}

// Starts real child processes, so the time limit on a report runs in real seconds here, although
// the schedule and the report dates still follow the fixed clock.
class ScheduledReportsTest : public ServerTimedJobsTest {
 protected:
  // A fake terminal program that appends its arguments, one run a line with
  // the arguments separated by '|', and hangs for the run its script names.
  // It lies where the system's programs are: never in the installation
  // folder, whose planted program is not run.
  void InstallProgram(const std::string& hangOn = "") {
    const std::string folder = root_.File("programs");
    ASSERT_TRUE(ForceDirectories(folder, 0755));
    // The folder must be set before ProgramPath is asked, as the script is written to the path it
    // returns.
    SetProgramFolderForTesting(folder);
    program_ = ProgramPath(kReportProgram);
    planted_ = InstallDirFilePath("Quorlen");
    ForceDirectories(planted_.substr(0, planted_.find_last_of('/')));
    ASSERT_TRUE(WriteFileAtomic(planted_, "#!/bin/sh\necho planted >> '" + root_.File("planted-runs.txt") + "'\n", 0755));
    record_ = root_.File("report-runs.txt");
    // Records the line before it hangs, so a run that is ended early still counts. The quoted "$@"
    // keeps an argument with blanks in one piece, and exec puts sleep in the shell's place, so
    // ending the process leaves no sleep behind. Status 1 gives the trace something definite to
    // report.
    const std::string script = "#!/bin/sh\n"
                               "line=\"\"; for a in \"$@\"; do line=\"$line|$a\"; done\n"
                               "echo \"$line\" >> '" + record_ + "'\n" +
                               (hangOn.empty() ? "" : "case \"$line\" in *'" + hangOn + "'*) exec sleep 30 ;; esac\n") +
                               "exit 1\n";
    ASSERT_TRUE(WriteFileAtomic(program_, script));
    ::chmod(program_.c_str(), 0755);
  }
  // Returns one entry for each finished line. The tests use an absent record, as after it has been
  // deleted, to mean that nothing ran.
  std::vector<std::string> Runs() const {
    std::string text;
    (void)ReadWholeFile(record_, text);
    std::vector<std::string> runs;
    for (size_t from = 0, to; (to = text.find('\n', from)) != std::string::npos; from = to + 1) {
      runs.push_back(text.substr(from, to - from));
    }
    return runs;
  }
  void Schedule(const std::string& printer, bool today) {
    Server([&](TMonitorSetup& s) {
      s.ScheduledReportingEnabled = true;
      s.StartTime = std::chrono::hours(13);
      // These numbers are the days a report covers, the end date included: 1 starts on the 14th
      // itself, 2 on the 13th and 7 on the 8th.
      s.CCDetail = 1;
      s.CCTotals = 7;
      s.GCDetail = 2;
      s.GCActivity = 1;
      s.Printer = printer;
      // The first entry is Monday, the day the clock is fixed on, whereas the clock's own weekday
      // counts Monday as 1.
      s.ReportDays = {today, true, true, true, true, true, true};
    });
    TMemIniFile ini(TMonitorSetup::FileName());
    ini.WriteInteger("SCHEDULEDREPORTING", kReportTimeLimitKey, 1);
    ASSERT_TRUE(ini.UpdateFile());
    Merchants([](TVSKKDRini& m) {
      // A test may call Schedule several times, so the second merchant is added only if it is not
      // there yet.
      if (m.MerchantCount < 2) m.AddMerchant("M2", m.GetBankID(0), "C:\\Quorlen\\Transactions\\Merchant2", "R");
    });
  }
  void RunReports() {
    jobs_->RunScheduledReports();
    // The reports run apart from the caller, so their record is complete only after this wait.
    jobs_->WaitForReports();
  }

  void TearDown() override {
    // The folder setting would otherwise outlast this test and reach the next one in the same
    // process.
    SetProgramFolderForTesting("");
    ServerTimedJobsTest::TearDown();
  }

  testing::TraceCapture trace_;
  std::string program_, record_, planted_;
};

TEST_F(ScheduledReportsTest, EachReportRunsWithItsOwnArgumentsOneAfterAnother) {
  // Names the run the way the script records it, with the '|' between the arguments, so only the
  // totals for M2 hang. The two gift card reports after it show that a run ended at its limit does
  // not hold up the rest.
  InstallProgram("/REPORT:CCTOTALS|/MERCHANTID:M2");
  // A printer name with blanks, quotes and something that looks like an option must arrive as one
  // argument, neither split nor taken for a second report.
  Schedule("Lab \"A\" /REPORT:X", true);
  Start();
  const std::string m1 = "/MERCHANTID:" + TVSKKDRini().GetMerchantID(0);
  RunReports();
  const std::string tail = "|/PRINTER:Lab \"A\" /REPORT:X|/ENDDATE:20261214|/STARTDATE:";
  // The card reports run merchant by merchant, the gift card reports once for all and without a
  // merchant. The hung run is in the list too, since it recorded itself first.
  EXPECT_EQ(Runs(), (std::vector<std::string>{
                        "|/REPORT:CCDETAIL|" + m1 + tail + "20261214",
                        "|/REPORT:CCTOTALS|" + m1 + tail + "20261208",
                        "|/REPORT:CCDETAIL|/MERCHANTID:M2" + tail + "20261214",
                        "|/REPORT:CCTOTALS|/MERCHANTID:M2" + tail + "20261208",
                        "|/REPORT:GIFTDETAIL" + tail + "20261213",
                        "|/REPORT:GIFTACTIVITY" + tail + "20261214",
                    }));
  EXPECT_TRUE(Logged("Scheduled Reporting started"));
  EXPECT_TRUE(trace_.Contains("Scheduled report /REPORT:CCTOTALS ended after 1 seconds without finishing"));
  EXPECT_TRUE(trace_.Contains("Scheduled report /REPORT:CCDETAIL ended with status 1"));
  EXPECT_TRUE(Logged("Next time scheduled report at   12/14/2026 01:00:00 pm"));
  EXPECT_FALSE(FileExists(root_.File("planted-runs.txt")));
}

TEST_F(ScheduledReportsTest, AnEmptyPrinterADayOffAndNoProgram) {
  InstallProgram();
  Schedule("", true);
  Start();
  RunReports();
  ASSERT_FALSE(Runs().empty());
  // An empty printer name still gives its argument, with nothing after the colon, rather than
  // leaving it out.
  EXPECT_NE(Runs()[0].find("|/PRINTER:|/ENDDATE:"), std::string::npos) << Runs()[0];

  ::unlink(record_.c_str());
  Schedule("", false);  // Monday off
  jobs_->StartUp();
  RunReports();
  EXPECT_TRUE(Runs().empty());

  Schedule("", true);
  jobs_->StartUp();
  // A program the group could have changed is not run either.
  ASSERT_EQ(::chmod(program_.c_str(), 0775), 0);
  RunReports();
  EXPECT_TRUE(Runs().empty());
  EXPECT_TRUE(trace_.Contains("Scheduled report /REPORT:CCDETAIL skipped: the report program " + program_ +
                              " cannot be started (" + program_ + " is not started: it may be written by other users)"));
  ::unlink(program_.c_str());
  RunReports();
  EXPECT_TRUE(Runs().empty());
  EXPECT_TRUE(trace_.Contains("Scheduled report /REPORT:CCDETAIL skipped: the report program " + program_ +
                              " cannot be started"));
  EXPECT_FALSE(FileExists(root_.File("planted-runs.txt")));
}

}  // namespace
}  // namespace quorlen
