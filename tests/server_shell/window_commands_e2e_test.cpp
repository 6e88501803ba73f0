// The real QorlnSrv on a desktop of its own (a virtual display with a window
// manager and a tray), selling through KdrCom over TLS to the first
// processor's simulated host, which holds the first call until the test has
// done what it does during it (its gate opened), however slow a loaded
// machine makes the owner's steps; the calls after it are answered at once. Points of
// sale write forty sales (or twenty TCP clients send theirs) during the
// first call, and the owner gives one of the window's commands then, from the
// tray or the monitor window's menu, with the mouse and the keys.
//
// Everything is judged by the order of events, never by the test's clock: the
// host's record (its messages and replies), the server's log and the files.
// A command's dialog or box shows while the host still holds the call it was
// given during; a command that changes the work takes effect after that
// call is answered and before the next goes out; a SIGTERM given while the
// dialog or box stands ends the server after the call in hand, before
// another goes out (a processor or key change ends it so by itself, for the
// restart, and no sale is answered under the new settings before it); the sales answered are the first ones written, in their
// order, the rest back in their folder as written; the host's record equals
// the rows, each request answered once; no two calls overlap.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/settings/vskkdr_ini.h"
#include "common/store/qv_database.h"
#include "platform/system_root.h"
#include "tests/support/desktop_server_test.h"
#include "tests/support/pos_clients.h"
#include "tests/support/real_server.h"
#include "tests/support/simulated_modem.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/virtual_desktop.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

const std::string kMerchant = "Quorlen/Transactions/Merchant1/";
constexpr int kWaitingSales = 40;
constexpr int kWaitingClients = 20;

// A sale of `cents` (even, so the host approves it), without its line end.
std::string SaleLine(int cents) {
  char amount[32];
  std::snprintf(amount, sizeof amount, "%d.%02d", cents / 100, cents % 100);
  return "C1,CLERK1,77,4111111111111111,3012," + std::string(amount) + ",55555,ADDR,123";
}
std::string Sale(int cents) { return SaleLine(cents) + "\r\n"; }
// The name of the n-th sale a point of sale writes during the first call, in
// the order written (and in the folder's order).
std::string Waiting(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "P%03d", n);
  return name;
}
int WaitingCents(int n) { return 2000 + 2 * n; }

// A step of the owner's: xdotool's arguments after the program (keys, text),
// given to the window named `window` once it shows (the monitor window when
// empty).
struct TStep {
  std::string window;
  std::vector<std::string> keys;
};

// A command of the window, given during a call.
struct TCommand {
  const char* name;
  // From the tray's menu (its keys after the menu opened), else from the
  // monitor window's File menu (the keys after Alt+F).
  bool fromTray;
  std::vector<std::string> open;
  // The dialog or box the command shows ("" for a command that shows none).
  std::string shows;
  // What the owner then does to give it effect (none: it only shows).
  std::vector<TStep> give;
  // The window that stands when the SIGTERM comes ("" none).
  std::string stands;
  // The line of the log that says the command took effect ("" none).
  std::string effect;
  // Whether the command holds the work from its effect on (a stop, a restart).
  bool holdsTheWork;
  // Whether it restarts the server (the restart program starts it again).
  bool restarts = false;
  // How many of the steps the owner takes while the host holds the call
  // (-1: all); the later ones answer what shows once it took effect.
  int stepsInTheCall = -1;
};

// A command as a test's name shows it.
void PrintTo(const TCommand& command, std::ostream* out) { *out << command.name; }

// The exact phrase the purge dialog asks to be typed.
const std::string kPurgePhrase = "Purge credit card numbers";

// Each command that shows or changes what the server does, from where an
// owner gives it. The File menu opens with its first item chosen: Save Log
// As, Print Log, Process Offline File, Offline Processing, Setup, Processor,
// Hide, Utilities (AP Not Captured, Convert Transaction Files, Purge, Key).
const std::vector<TCommand>& Commands() {
  static const std::vector<TCommand> commands = {
      {"AboutFromTheTray", true, {"Down", "Down", "Return"}, "*", {}, "*", "", false},
      {"SetupFromTheMenu", false, {"s"}, "Quorlen Server - Setup", {}, "Quorlen Server - Setup",
       "Quorlen Server Stopped", true},
      {"ProcessorDialogOk",
       false,
       {"Down", "Down", "Down", "Down", "Down", "Return"},
       "Quorlen Processor",
       {{"Quorlen Processor", {"key", "Down", "Return"}}},
       "",
       "Server shutdown",
       true,
       true},
      {"PurgeStartAndYes",
       false,
       {"u", "Down", "Down", "Return"},
       "Purge Credit Card Numbers",
       {{"Purge Credit Card Numbers", {"type", kPurgePhrase}},
        // Back past Cancel to Start Purge (a tab forward walks the date's parts).
        {"Purge Credit Card Numbers", {"key", "shift+Tab", "shift+Tab", "space"}},
        {"Quorlen", {"key", "y"}}},
       "Quorlen",
       "",
       false},
      {"KeyChange",
       false,
       {"u", "Down", "Down", "Down", "Return"},
       "Encryption Key Management",
       {{"Encryption Key Management", {"type", "NewKey-1234"}},
        {"Encryption Key Management", {"key", "Tab"}},
        {"Encryption Key Management", {"type", "NewKey-1234"}},
        {"Encryption Key Management", {"key", "Tab", "Tab", "Tab", "space"}},
        // The change's notice, then the restart's: each box is answered
        // (Enter, still held when the second shows, answers only the first).
        {"Quorlen Server Setup", {"key", "Return"}},
        {"Quorlen Server Setup", {"key", "space"}}},
       "",
       "Server shutdown",
       true,
       true,
       4},
      // The form opens at once; its run waits for the call in hand, and the
      // server for the run. Nothing to convert here: the box that says so
      // stands once the run has ended.
      {"ConversionFromTheMenu",
       false,
       {"u", "Down", "Return"},
       "Transaction File Conversion",
       {},
       "Quorlen Server",
       "No transaction files to convert were found: nothing was converted.",
       false},
      {"OfflineConsent",
       false,
       {"e"},
       "Quorlen Server - Offline Processing",
              // The box ticked (it has the focus), and the default button, "I AGREE" then.
       {{"Quorlen Server - Offline Processing", {"key", "space", "Return"}}},
       "Quorlen Server",
       "Enabling Offline Processing",
       false},
  };
  return commands;
}

class WindowCommandsFixture : public testing::DesktopServerTest {
 protected:
  void SetUp() override {
    DesktopServerTest::SetUp();
    if (!Ready()) return;
    host_ = std::make_unique<testing::TarnwellIpHost>(
        root_.File("ip-host"), R"({"tls": "host", "slow": )" + std::to_string(kHostHoldsAtMost.count()) +
                                   R"(, "gate": ")" + Gate() + R"("})");
    ASSERT_NE(host_->Port(), 0);
    {
      const TOnDesktop shown(*desktop_);
      // The link waits for the held call longer than the host holds it.
      StartSellingToIpHost(host_->Port(), QUORLEN_KDRCOM_PATH,
                           static_cast<int>(std::chrono::milliseconds(kHostHoldsAtMost + 60s).count()));
    }
    // The owner opens the monitor window from the tray before the first sale.
    // Waited for as every other window is: the tray shows it when it is ready.
    ASSERT_TRUE(Eventually([&] { return !TrayIcon().empty(); }, testing::Stretched(20s)))
        << "no tray icon of the server: " << X({kXwininfo, "-root", "-tree"});
    const std::string menu = OpenTrayMenu();
    ASSERT_FALSE(menu.empty()) << "the tray icon's menu never showed\n" << X({kXwininfo, "-root", "-tree"});
    MenuKeys(menu, {"Down", "Return"});  // "&Open Quorlen Server"
    ASSERT_TRUE(Eventually([&] { return !(monitor_ = MonitorWindow()).empty(); }, testing::Stretched(20s)))
        << X({kXwininfo, "-root", "-tree"});
  }
  void TearDown() override {
    for (std::thread& client : clients_) client.join();
    // A restart asked of the server may have started it again.
    testing::KillProgramsOfThisRoot("RivuvirUR");
    RealServerTest::TearDown();
    testing::KillProgramsOfThisRoot("QorlnSrv");
  }

  // The host's gate: the file that says how many calls it may answer.
  std::string Gate() const { return root_.File("ip-host-gate"); }
  // The test is done with what it does during the call: the host answers it,
  // and every later call at once.
  void OpenTheHost() const { root_.Write("ip-host-gate", "1000000\n"); }

  // The host's messages and replies, in the order it saw them.
  std::vector<std::string> HostEvents() const {
    std::vector<std::string> events;
    for (const testing::ModemEvent& e : testing::ReadPeerRecord(root_.File("ip-host/host-record"))) {
      if (e.kind == "message" || e.kind == "reply") events.push_back(e.kind);
    }
    return events;
  }
  std::size_t Count(const std::string& kind) const {
    const std::vector<std::string> events = HostEvents();
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), kind));
  }
  // The host has `calls` calls and answered one fewer: it holds the last.
  bool HostHolds(std::size_t calls) const { return Count("message") == calls && Count("reply") == calls - 1; }

  std::size_t Rows() const {
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    database.ExecWaiting("select count(*) from QVTRANSACTION");
    return database.Next() ? static_cast<std::size_t>(database.Column(1).AsInteger()) : 0;
  }

  std::string MonitorWindow() const {
    for (const TWindow& window : Shown()) {
      if (window.name.rfind("Quorlen Server", 0) == 0 && window.width > 400) return window.id;
    }
    return {};
  }
  // A shown window of the server besides those in `before`, named `name`
  // ("*": any but a menu, i.e. a window with a name).
  std::string NewWindow(const std::vector<TWindow>& before, const std::string& name) const {
    for (const TWindow& window : Shown()) {
      const bool old = std::any_of(before.begin(), before.end(), [&](const TWindow& w) { return w.id == window.id; });
      if (old || window.width <= 32) continue;
      if (name == "*" ? !window.name.empty() : window.name == name) return window.id;
    }
    return {};
  }
  // Waits for the window and gives it the step's keys or text.
  std::string Give(const std::vector<TWindow>& before, const TStep& step) const {
    std::string window;
    if (!testing::Eventually([&] { return !(window = NewWindow(before, step.window)).empty(); },
                             testing::Stretched(20s))) {
      return {};
    }
    X({kXdotool, "windowactivate", "--sync", window});
    std::vector<std::string> argv = {kXdotool, step.keys.front(), "--window", window, "--delay", "50"};
    argv.insert(argv.end(), step.keys.begin() + 1, step.keys.end());
    X(argv);
    return window;
  }
  // The command's menu item chosen, from the tray or the monitor's File
  // menu (a picture of the menu taken before its last key). The menu is
  // waited for before any key goes to it; one that never showed fails the
  // test, saying which.
  void Choose(const TCommand& command) const {
    std::string menu;
    if (command.fromTray) {
      menu = OpenTrayMenu();
      ASSERT_FALSE(menu.empty()) << command.name << ": the tray icon's menu never showed\n"
                                 << X({kXwininfo, "-root", "-tree"});
    } else {
      X({kXdotool, "windowactivate", "--sync", monitor_});
      menu = OpenMenu([this] { X({kXdotool, "key", "alt+f"}); });
      ASSERT_FALSE(menu.empty()) << command.name << ": the monitor's File menu never showed\n"
                                 << X({kXwininfo, "-root", "-tree"});
    }
    MenuKeys(menu, std::vector<std::string>(command.open.begin(), command.open.end() - 1));
    Picture(std::string(command.name) + "-menu");
    MenuKeys(menu, {command.open.back()});
  }
  // A picture of the desktop for a person to look at: QUORLEN_SCREEN_GRAB
  // names a program that saves the display's screen as the PNG file it is
  // given, "<program>-<name>.png" (none is taken when it is not set).
  void Picture(const std::string& name) const {
    const char* grab = std::getenv("QUORLEN_SCREEN_GRAB");
    if (grab == nullptr) return;
    const TOnDesktop shown(*desktop_);
    (void)testing::WaitExit(testing::Start({grab, std::string(grab) + "-" + name + ".png"}, root_.File("grab.out")));
  }

  // The position of the n-th occurrence (from 1) of a line in the log, npos
  // when there are fewer.
  static std::size_t Nth(const std::string& log, const std::string& line, int n) {
    std::size_t at = std::string::npos;
    for (std::size_t from = 0; n > 0; --n, from = at + 1) {
      at = log.find(line, from);
      if (at == std::string::npos) return at;
    }
    return at;
  }

  // Ends the server with a SIGTERM: it ends after the call the host holds (or
  // none), and before another goes out. A call the server began as the
  // signal came may reach the host's record, and even the log, only after
  // the stop is said (the signal is noted by another thread than the one
  // that begins calls): that one call is the call in hand, never a second.
  void TerminateAndExpectEndAfterTheCallInHand(const std::string& what) {
    const std::size_t recorded = Count("message");
    ASSERT_EQ(::kill(server_, SIGTERM), 0);
    EXPECT_TRUE(Eventually([&] { return Log().find("Stop asked (SIGTERM)") != std::string::npos; },
                           testing::Stretched(10s)))
        << what << Log();
    OpenTheHost();
    const int status = testing::WaitExit(server_, testing::Stretched(60s));
    ASSERT_EQ(status, 0) << what << ": the server did not end after the call in hand\n"
                         << testing::ProcessState(server_) << Log();
    server_ = -1;
    const std::string log = Log();
    const std::size_t said = log.find("Stop asked (SIGTERM)");
    std::size_t begun = 0;
    while (Nth(log, "Contacting Processor...", static_cast<int>(begun) + 1) < said) ++begun;
    const std::size_t calls = std::max(recorded, begun);
    const std::size_t sent = Count("message");
    EXPECT_GE(sent, calls) << what << ": a call begun before the stop is not at the host\n" << log;
    EXPECT_LE(sent, calls + 1) << what << ": a call went out after the stop\n" << log;
    EXPECT_EQ(Count("reply"), sent) << what << ": the call in hand was not answered";
  }

  // What every run ends with: the host's record alternates message and reply
  // and equals the rows; each sale written is answered once (the first ones
  // written, in their order) or waits in its folder as written.
  // A restarted server answers under its new settings: only the first
  // `firstServersAnswers` answers are the first server's, which approves.
  void ExpectEveryRequestAnsweredOnceInOrder(const std::string& what, std::size_t firstServersAnswers) {
    const std::vector<std::string> events = HostEvents();
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i], i % 2 == 0 ? "message" : "reply") << what << ": two calls overlap at " << i;
    }
    EXPECT_EQ(Rows(), Count("reply")) << what << Log();
    EXPECT_TRUE(FileExists(root_.File(kMerchant + "S1000.ans"))) << what;
    bool gap = false;
    for (int n = 1; n <= kWaitingSales; ++n) {
      const std::string name = kMerchant + Waiting(n);
      if (FileExists(root_.File(name + ".ans"))) {
        EXPECT_FALSE(gap) << what << ": " << Waiting(n) << " answered before one written ahead of it";
        const std::string answer = root_.Read(name + ".ans");
        EXPECT_FALSE(answer.empty()) << what << ": " << Waiting(n);
        if (static_cast<std::size_t>(n) <= firstServersAnswers) {
          EXPECT_EQ(answer.rfind("\"Y", 0), 0u) << what << ": " << Waiting(n) << " " << answer;
          EXPECT_EQ(answer.find("Concord"), std::string::npos) << what << ": " << Waiting(n) << " " << answer;
        }
        EXPECT_FALSE(FileExists(root_.File(name + ".req"))) << what << ": " << Waiting(n) << " answered and kept";
      } else {
        gap = true;
        ASSERT_TRUE(FileExists(root_.File(name + ".req"))) << what << ": " << Waiting(n) << " neither answered nor back";
        EXPECT_EQ(root_.Read(name + ".req"), Sale(WaitingCents(n))) << what << ": " << Waiting(n) << Log();
      }
    }
  }

  // The first sale, and the forty written while the host holds its call.
  void SellAndWriteDuringTheFirstCall() {
    WriteRequest(kMerchant + "S1000.req", Sale(1000));
    ASSERT_TRUE(Eventually([&] { return HostHolds(1); }, testing::Stretched(60s))) << Log();
    for (int n = 1; n <= kWaitingSales; ++n) WriteRequest(kMerchant + Waiting(n) + ".req", Sale(WaitingCents(n)));
    ASSERT_TRUE(HostHolds(1)) << "the sales were not written during the first call";
  }

  void RunCommandDuringACall(const TCommand& command) {
    const std::string what = command.name;
    SellAndWriteDuringTheFirstCall();
    if (HasFatalFailure()) return;

    // The command shows its dialog or box while the host still holds the
    // call it was given during.
    const std::vector<TWindow> before = Shown();
    Choose(command);
    if (HasFatalFailure()) return;
    std::string shown;
    if (!command.shows.empty()) {
      ASSERT_TRUE(Eventually([&] { return !(shown = NewWindow(before, command.shows)).empty(); },
                             testing::Stretched(20s)))
          << what << ": no window \"" << command.shows << "\"\n"
          << X({kXwininfo, "-root", "-tree"});
      EXPECT_TRUE(HostHolds(1)) << what << ": the dialog waited for the call";
      Picture(what);
    }
    // Whether the owner was done with the command while the host still held
    // the first call: then nothing may go out before it takes effect.
    bool givenDuringTheFirstCall = true;
    bool opened = false;
    const auto open = [&] {
      if (opened) return;
      givenDuringTheFirstCall = HostHolds(1);
      OpenTheHost();
      opened = true;
    };
    for (std::size_t i = 0; i < command.give.size(); ++i) {
      if (static_cast<int>(i) == command.stepsInTheCall) open();
      const TStep& step = command.give[i];
      const std::string given = Give(before, step);
      Picture(what + "-given-" + std::to_string(i + 1));
      ASSERT_FALSE(given.empty()) << what << ": no window \"" << step.window << "\"\n"
                                               << X({kXwininfo, "-root", "-tree"}) << Log();
    }

    open();
    if (!command.effect.empty()) {
      // It takes effect once the call in hand is answered, before the next
      // call goes out.
      ASSERT_TRUE(Eventually([&] { return Log().find(command.effect) != std::string::npos; },
                             testing::Stretched(60s)))
          << what << Log();
      const std::string log = Log();
      const std::size_t effect = log.find(command.effect);
      EXPECT_LT(Nth(log, "Result: ", 1), effect) << what << ": it took effect inside the call\n" << log;
      EXPECT_LT(effect, Nth(log, "Contacting Processor...", 2))
          << what << ": a call went out before it, though it was given "
          << (givenDuringTheFirstCall ? "during the first call" : "after the first call") << "\n"
          << log;
    }
    if (!command.holdsTheWork) {
      // The work goes on after it (or beside it, for a command that only
      // shows): the next sales are answered (through the host, or offline).
      ASSERT_TRUE(Eventually([&] { return FileExists(root_.File(kMerchant + Waiting(2) + ".ans")); },
                             testing::Stretched(60s)))
          << what << ": the work waits for the command\n"
          << Log();
      if (command.shows.empty() && command.stands.empty()) {
        EXPECT_TRUE(NewWindow(before, "*").empty()) << what << ": a box refused or held the command";
      }
    }
    std::size_t firstServersAnswers = static_cast<std::size_t>(kWaitingSales);
    if (command.restarts) {
      // The server ends on its own once the call in hand is answered, no
      // other call sent; the restart program starts it again on the new
      // settings, and a SIGTERM ends that one after its own call in hand.
      const int status = testing::WaitExit(server_, testing::Stretched(60s));
      ASSERT_EQ(status, 0) << what << ": the server did not restart\n" << testing::ProcessState(server_) << Log();
      server_ = -1;
      EXPECT_EQ(Count("message"), 1u) << what << ": a call went out after the restart was asked";
      EXPECT_EQ(Count("reply"), 1u) << what;
      firstServersAnswers = 0;
      while (firstServersAnswers < static_cast<std::size_t>(kWaitingSales) &&
             FileExists(root_.File(kMerchant + Waiting(firstServersAnswers + 1) + ".ans"))) {
        ++firstServersAnswers;
      }
      EXPECT_EQ(firstServersAnswers, 0u) << what << ": answered after the restart was asked";
      ASSERT_TRUE(Eventually([&] { return Nth(Log(), "Quorlen Server Started", 2) != std::string::npos; },
                             testing::Stretched(60s)))
          << what << ": not started again\n" << Log();
      // The new server says which restart started it, as the old one named the stop.
      const std::string log = Log();
      const std::string stop = "Stop asked (";
      const std::size_t asked = log.find(stop + "the restart after ");
      ASSERT_NE(asked, std::string::npos) << what << log;
      const std::string way = log.substr(asked + stop.size(), log.find(')', asked) - asked - stop.size());
      const std::size_t why = log.find("Quorlen Server started again: " + way + " ended the server that ran before");
      EXPECT_NE(why, std::string::npos) << what << log;
      EXPECT_LT(asked, why) << what << log;
      EXPECT_LT(why, Nth(log, "Quorlen Server Started", 2)) << what << log;
      for (const pid_t restarted : testing::ProgramsOfThisRoot("QorlnSrv")) ::kill(restarted, SIGTERM);
      ASSERT_TRUE(Eventually([&] { return testing::ProgramsOfThisRoot("QorlnSrv").empty(); }, testing::Stretched(60s)))
          << what << ": the restarted server did not end\n" << Log();
      EXPECT_EQ(Count("message"), Count("reply")) << what << ": the restarted server ended inside a call";
    } else {
      if (!command.stands.empty()) {
        EXPECT_FALSE(NewWindow(before, command.stands).empty())
            << what << ": no window \"" << command.stands << "\" stands\n" << X({kXwininfo, "-root", "-tree"}) << Log();
        Picture(what + "-stands");
      }
      // A SIGTERM while it stands ends the server once the call in hand is answered.
      TerminateAndExpectEndAfterTheCallInHand(what);
      if (HasFatalFailure()) return;
      if (command.holdsTheWork) {
        EXPECT_EQ(Count("message"), 1u) << what << ": a call went out after the command took effect\n" << Log();
      }
    }
    ExpectEveryRequestAnsweredOnceInOrder(what, firstServersAnswers);
  }

  // The host's bound on its hold: far past any owner's steps, inside the
  // link's wait (a hold that reaches it fails the test, which says so).
  static constexpr std::chrono::seconds kHostHoldsAtMost{120};
  std::unique_ptr<testing::TarnwellIpHost> host_;
  std::string monitor_;
  std::vector<std::thread> clients_;
};

class WindowCommandsDuringCallTest : public WindowCommandsFixture, public ::testing::WithParamInterface<TCommand> {};

TEST_P(WindowCommandsDuringCallTest, ShowsAtOnceTakesEffectBetweenCallsAndASigtermEndsAfterTheCallInHand) {
  RunCommandDuringACall(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Commands, WindowCommandsDuringCallTest, ::testing::ValuesIn(Commands()),
                         [](const ::testing::TestParamInfo<TCommand>& info) { return std::string(info.param.name); });

// What a TCP client gets before the server closes its connection, or before
// the time runs out: the reply up to its EOT, and whether the server closed
// or refused the connection.
struct TClientEnd {
  std::string reply;
  bool refused = false;
  bool closed = false;
};

TClientEnd AwaitReply(int fd) {
  TClientEnd end;
  const auto deadline = std::chrono::steady_clock::now() + testing::Stretched(120s);
  while (end.reply.find('\x04') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 200) <= 0) continue;
    char buffer[512];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
      end.closed = true;
      break;
    }
    end.reply.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return end;
}

using TcpClientsDuringCallTest = WindowCommandsFixture;

TEST_F(TcpClientsDuringCallTest, SetupDuringACallAndASigtermAnswerEveryWaitingClient) {
  WriteRequest(kMerchant + "S1000.req", Sale(1000));
  ASSERT_TRUE(Eventually([&] { return HostHolds(1); }, testing::Stretched(60s))) << Log();
  // Twenty clients send their sales during the first call.
  std::vector<TClientEnd> ends(kWaitingClients);
  for (int c = 0; c < kWaitingClients; ++c) {
    const int fd = testing::Connect(Port());
    if (fd < 0) {
      ends[c].refused = true;
      continue;
    }
    const std::string sale = SaleLine(WaitingCents(c + 1)) + '\x04';
    ASSERT_EQ(::send(fd, sale.data(), sale.size(), MSG_NOSIGNAL), static_cast<ssize_t>(sale.size()));
    clients_.emplace_back([fd, &ends, c] { ends[c] = AwaitReply(fd); });
  }
  ASSERT_TRUE(HostHolds(1)) << "the clients did not send during the first call";

  const TCommand& setup = Commands()[1];
  ASSERT_EQ(std::string(setup.name), "SetupFromTheMenu");
  const std::vector<TWindow> before = Shown();
  Choose(setup);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Eventually([&] { return !NewWindow(before, setup.shows).empty(); }, testing::Stretched(20s)))
      << X({kXwininfo, "-root", "-tree"});
  EXPECT_TRUE(HostHolds(1)) << "the dialog waited for the call";
  OpenTheHost();
  ASSERT_TRUE(Eventually([&] { return Log().find(setup.effect) != std::string::npos; }, testing::Stretched(60s)))
      << Log();
  TerminateAndExpectEndAfterTheCallInHand("Setup with TCP clients");
  if (HasFatalFailure()) return;
  for (std::thread& client : clients_) client.join();
  clients_.clear();

  // Every client was answered (an approval, or "not sent") or refused,
  // none dropped without a word, none left open.
  std::size_t approved = 0;
  for (int c = 0; c < kWaitingClients; ++c) {
    const TClientEnd& end = ends[c];
    if (end.refused) continue;
    EXPECT_NE(end.reply.find('\x04'), std::string::npos)
        << "client " << c << (end.closed ? " closed without an answer: " : " left open: ")
        << testing::Visible(end.reply) << Log();
    if (end.reply.rfind("\"Y", 0) == 0) ++approved;
  }
  const std::vector<std::string> events = HostEvents();
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i], i % 2 == 0 ? "message" : "reply") << "two calls overlap at " << i;
  }
  EXPECT_EQ(Rows(), Count("reply")) << Log();
  EXPECT_EQ(approved + 1, Count("reply")) << Log();
  EXPECT_TRUE(FileExists(root_.File(kMerchant + "S1000.ans")));
}


// The owner's Stop at the log, then File > Setup... and its Exit: the server
// stays stopped and says so; nothing listens on its port, a request file
// written then is not taken, and a SIGTERM ends it with the request as
// written and nothing sent to the host.
using OwnersStopTest = WindowCommandsFixture;

TEST_F(OwnersStopTest, StopThenSetupAndItsExitLeaveTheServerStopped) {
  X({kXdotool, "windowactivate", "--sync", monitor_});
  const std::string logMenu =
      OpenMenu([this] { X({kXdotool, "mousemove", "--window", monitor_, "200", "150", "click", "3"}); });
  ASSERT_FALSE(logMenu.empty()) << "the log's menu never showed\n" << X({kXwininfo, "-root", "-tree"});
  MenuKeys(logMenu, {"o"});  // "St&op Quorlen Server"
  ASSERT_TRUE(Eventually([&] { return Log().find("Quorlen Server Stopped") != std::string::npos; },
                         testing::Stretched(60s)))
      << Log();
  const TCommand& setup = Commands()[1];
  ASSERT_EQ(std::string(setup.name), "SetupFromTheMenu");
  const std::vector<TWindow> before = Shown();
  Choose(setup);
  if (HasFatalFailure()) return;
  std::string dialog;
  ASSERT_TRUE(Eventually([&] { return !(dialog = NewWindow(before, setup.shows)).empty(); }, testing::Stretched(20s)))
      << "no window \"" << setup.shows << "\"\n" << X({kXwininfo, "-root", "-tree"});
  Picture("stopped-then-setup");
  X({kXdotool, "windowactivate", "--sync", dialog});
  X({kXdotool, "key", "--window", dialog, "Escape"});
  const std::string stays =
      "Setup's close: the server stays stopped, as the window's Stop left it, until the log's Start Quorlen Server";
  ASSERT_TRUE(Eventually([&] { return Log().find(stays) != std::string::npos; }, testing::Stretched(60s))) << Log();
  EXPECT_EQ(Log().find("Setup's close: the server starts again"), std::string::npos) << Log();
  const int client = testing::Connect(Port());
  EXPECT_LT(client, 0) << "the port listens after Setup's close";
  if (client >= 0) ::close(client);
  WriteRequest(kMerchant + "S1000.req", Sale(1000));
  ASSERT_EQ(::kill(server_, SIGTERM), 0);
  ASSERT_EQ(testing::WaitExit(server_, testing::Stretched(60s)), 0) << Log();
  server_ = -1;
  EXPECT_EQ(Nth(Log(), "Quorlen Server Started", 2), std::string::npos) << Log();
  EXPECT_EQ(root_.Read(kMerchant + "S1000.req"), Sale(1000)) << Log();
  EXPECT_FALSE(FileExists(root_.File(kMerchant + "S1000.ans")));
  EXPECT_EQ(Count("message"), 0u);
}

// A line of the window's own thread (Help, not installed here) while the work
// is inside a call is in the log file at once, the call still held, not once
// the work is free; the same line given again just before a SIGTERM is in the
// file when the server has ended.
using OtherThreadsLinesTest = WindowCommandsFixture;

TEST_F(OtherThreadsLinesTest, AWindowsLineIsInTheFileDuringTheCallAndAtTheStop) {
  const std::string line = "This installation of Quorlen Server has no help file";
  // Help (the menu's first item) chosen once its menu shows; the box it opens (not the menu) once it stands.
  const auto help = [&] {
    const std::vector<TWindow> before = Shown();
    X({kXdotool, "windowactivate", "--sync", monitor_});
    const std::string menu = OpenMenu([this] { X({kXdotool, "key", "alt+h"}); });
    ASSERT_FALSE(menu.empty()) << "the monitor's Help menu never showed\n" << X({kXwininfo, "-root", "-tree"});
    MenuKeys(menu, {"Return"});
    std::string box;
    ASSERT_TRUE(Eventually([&] { return (box = NewWindow(before, "Quorlen Server")) != menu && !box.empty(); },
                           testing::Stretched(20s)))
        << X({kXwininfo, "-root", "-tree"});
  };
  SellAndWriteDuringTheFirstCall();
  if (HasFatalFailure()) return;
  const std::vector<TWindow> before = Shown();
  help();
  if (HasFatalFailure()) return;
  // The file has it while the host still holds the call.
  ASSERT_TRUE(HostHolds(1)) << Log();
  EXPECT_TRUE(Eventually([&] { return Log().find(line) != std::string::npos; }, testing::Stretched(20s)))
      << "the window's line waited for the call\n" << Log();
  EXPECT_TRUE(HostHolds(1)) << Log();
  Picture("help-during-the-call");
  OpenTheHost();
  // Its box closed, Help again and the stop at once.
  ASSERT_FALSE(Give(before, {"Quorlen Server", {"key", "Return"}}).empty()) << X({kXwininfo, "-root", "-tree"});
  ASSERT_TRUE(Eventually([&] { return NewWindow(before, "Quorlen Server").empty(); }, testing::Stretched(20s)));
  // The box stands once the line is given: the stop comes after the line,
  // not after the file has it.
  help();
  if (HasFatalFailure()) return;
  Picture("help-before-the-stop");
  TerminateAndExpectEndAfterTheCallInHand("Help, then a SIGTERM");
  const std::string log = Log();
  ASSERT_NE(Nth(log, line, 2), std::string::npos) << log;
  EXPECT_EQ(Nth(log, line, 3), std::string::npos) << log;
  EXPECT_LT(Nth(log, line, 2), log.find("Server shutdown")) << log;
  ExpectEveryRequestAnsweredOnceInOrder("Help, then a SIGTERM", static_cast<std::size_t>(kWaitingSales));
}

// A request file of several sales, the first line's call held at the host
// until the owner has given an ask of the window's that stops or holds the
// work (the later lines' calls answered at once):
// the log's Stop 2 s into it, or Setup as soon as it is at the host. As a
// SIGTERM does, the ask is taken once the line in hand is answered: at most
// that line (and one taken at that instant) reaches the host, the lines after
// it are answered not sent, to be sent again, and the trace names the ask.
struct THoldCase {
  const char* name;
  int lines;
  // Seconds into the first line the owner gives it.
  int after;
  // How the owner gives it: at the log (its pop-up menu) or from the File menu.
  bool fromTheLog;
  std::vector<std::string> keys;
  // The ask as the trace names it.
  const char* ask;
  // The dialog it shows, closed once the hold is taken ("" none).
  const char* shows;
};

void PrintTo(const THoldCase& hold, std::ostream* out) { *out << hold.name; }

const THoldCase kHoldCases[] = {
    {"StopFromTheLog", 6, 2, true, {"o"}, "The window's Stop", ""},
    {"SetupFromTheMenu", 8, 0, false, {"s"}, "Setup", "Quorlen Server - Setup"},
};

// The outcome of each line of a comma-separated answer: 'Y' approved, 'S' not
// sent, 'N' any other.
std::string LineOutcomes(const std::string& answer) {
  std::string outcomes;
  std::istringstream lines(answer);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line == "\r") continue;
    outcomes += line.rfind("\"Y", 0) == 0 ? 'Y' : line.find("not sent") != std::string::npos ? 'S' : 'N';
  }
  return outcomes;
}

class HoldAtTheLineTest : public WindowCommandsFixture, public ::testing::WithParamInterface<THoldCase> {};

TEST_P(HoldAtTheLineTest, TheAskIsTakenAfterTheLineInHandAsAStopIs) {
  const THoldCase hold = GetParam();
  std::string lines;
  for (int n = 0; n < hold.lines; ++n) lines += Sale(3000 + 2 * n);
  WriteRequest(kMerchant + "MANY.req", lines);
  ASSERT_TRUE(Eventually([&] { return HostHolds(1); }, testing::Stretched(60s))) << Log();
  if (hold.after > 0) std::this_thread::sleep_for(std::chrono::seconds(hold.after));
  const std::vector<TWindow> before = Shown();
  X({kXdotool, "windowactivate", "--sync", monitor_});
  const std::string menu =
      hold.fromTheLog ? OpenMenu([this] { X({kXdotool, "mousemove", "--window", monitor_, "200", "150", "click", "3"}); })
                      : OpenMenu([this] { X({kXdotool, "key", "alt+f"}); });
  ASSERT_FALSE(menu.empty()) << (hold.fromTheLog ? "the log's menu" : "the monitor's File menu") << " never showed\n"
                             << X({kXwininfo, "-root", "-tree"});
  MenuKeys(menu, hold.keys);
  const std::size_t callsWhenAsked = Count("message");
  Picture(std::string(hold.name) + "-waits");
  OpenTheHost();

  // Taken once the line in hand is answered: the server stops.
  ASSERT_TRUE(Eventually([&] { return Log().find("Quorlen Server Stopped") != std::string::npos; },
                         testing::Stretched(60s)))
      << Log();
  const std::string answer = Answer(kMerchant + "MANY.ans");
  const std::size_t callsWhenTaken = Count("message");
  EXPECT_LE(callsWhenTaken, callsWhenAsked + 1) << "lines went to the host after the ask\n" << Log();
  const std::string outcomes = LineOutcomes(answer);
  EXPECT_EQ(outcomes, std::string(callsWhenTaken, 'Y') + std::string(hold.lines - callsWhenTaken, 'S'))
      << answer << Log();
  const std::string from = std::to_string(callsWhenTaken + 1);
  EXPECT_NE(Log().find(std::string(hold.ask) + " asked: lines " + from + " to " + std::to_string(hold.lines) + " of " +
                       std::to_string(hold.lines) + " of request file " + root_.File(kMerchant + "MANY.req") +
                       " went to no host; answered not sent, to be sent again"),
            std::string::npos)
      << Log();
  EXPECT_NE(Log().find(std::string(hold.ask) + " holds the server now"), std::string::npos) << Log();
  Picture(std::string(hold.name) + "-taken");
  if (*hold.shows != '\0') {
    // Closed, the server starts again and says why.
    std::string dialog;
    ASSERT_TRUE(Eventually([&] { return !(dialog = NewWindow(before, hold.shows)).empty(); }, testing::Stretched(20s)))
        << X({kXwininfo, "-root", "-tree"});
    X({kXdotool, "windowactivate", "--sync", dialog});
    X({kXdotool, "key", "Escape"});
    ASSERT_TRUE(Eventually([&] { return Nth(Log(), "Quorlen Server Started", 2) != std::string::npos; },
                           testing::Stretched(60s)))
        << Log();
    EXPECT_NE(Log().find(std::string(hold.ask) + "'s close: the server starts again"), std::string::npos) << Log();
  }
  TerminateAndExpectEndAfterTheCallInHand(hold.name);
  if (HasFatalFailure()) return;
  const std::vector<std::string> events = HostEvents();
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i], i % 2 == 0 ? "message" : "reply") << "two calls overlap at " << i;
  }
  EXPECT_EQ(Rows(), Count("reply")) << Log();
  EXPECT_EQ(Count("reply"), callsWhenTaken) << Log();
}

INSTANTIATE_TEST_SUITE_P(Asks, HoldAtTheLineTest, ::testing::ValuesIn(kHoldCases),
                         [](const ::testing::TestParamInfo<THoldCase>& info) { return std::string(info.param.name); });

// A change the owner confirms during a held call, a SIGTERM following it
// in the same call: the change is carried out before the server ends, or the
// trace and the audit say it was not done; a processor change saved so
// restarts nothing (the stop wins).
struct TConfirmedCase {
  const char* command;  // the row of Commands()
  const char* ask;      // the ask as the trace names it
  // What the root holds once it was carried out.
  std::function<bool(const testing::TempRoot& root)> done;
};

void PrintTo(const TConfirmedCase& confirmed, std::ostream* out) { *out << confirmed.command; }

const std::vector<TConfirmedCase>& ConfirmedCases() {
  static const std::vector<TConfirmedCase> cases = {
      {"PurgeStartAndYes", "The purge of card numbers",
       [](const testing::TempRoot& root) {
         return root.Read("events.log").find("Credit card numbers purged.") != std::string::npos;
       }},
      {"OfflineConsent", "The offline switch", [](const testing::TempRoot&) { return TVSKKDRini().OfflineProcessing; }},
      {"ProcessorDialogOk", "The processor change",
       [](const testing::TempRoot&) { return TVSKKDRini().CreditCardProcessor != 0; }},
  };
  return cases;
}

class ConfirmedThenStoppedTest : public WindowCommandsFixture, public ::testing::WithParamInterface<TConfirmedCase> {};

TEST_P(ConfirmedThenStoppedTest, TheChangeIsDoneOrSaidNotDone) {
  const TConfirmedCase confirmed = GetParam();
  const auto row = std::find_if(Commands().begin(), Commands().end(),
                                [&](const TCommand& c) { return std::string(c.name) == confirmed.command; });
  ASSERT_NE(row, Commands().end());
  const TCommand& command = *row;
  WriteRequest(kMerchant + "S1000.req", Sale(1000));
  WriteRequest(kMerchant + "S1002.req", Sale(1002));
  ASSERT_TRUE(Eventually([&] { return HostHolds(1); }, testing::Stretched(60s))) << Log();
  const std::vector<TWindow> before = Shown();
  Choose(command);
  if (HasFatalFailure()) return;
  for (const TStep& step : command.give) {
    ASSERT_FALSE(Give(before, step).empty()) << step.window << "\n" << X({kXwininfo, "-root", "-tree"}) << Log();
  }
  Picture(std::string(command.name) + "-confirmed");
  if (!HostHolds(1)) GTEST_SKIP() << "the owner's steps outlasted the call (a loaded machine): no stop in it";
  TerminateAndExpectEndAfterTheCallInHand(command.name);
  if (HasFatalFailure()) return;
  const std::string log = Log();
  const bool done = confirmed.done(root_);
  if (done) {
    EXPECT_NE(log.find(std::string(confirmed.ask) +
                       " was confirmed before the server was asked to stop: it is carried out before the server ends"),
              std::string::npos)
        << log;
  } else {
    const std::string said = std::string(confirmed.ask) +
                             " was confirmed before the server was asked to stop and was not done: ask for it again "
                             "once the server runs";
    EXPECT_NE(log.find(said), std::string::npos) << log;
    EXPECT_NE(root_.Read("events.log").find(said), std::string::npos);
  }
  // The stop wins over the restart: nothing starts the server again.
  EXPECT_EQ(log.find("Stop asked (the restart after a processor change)"), std::string::npos) << log;
  EXPECT_TRUE(testing::ProgramsOfThisRoot("RivuvirUR").empty());
  EXPECT_EQ(Count("message"), 1u) << log;
  EXPECT_EQ(Rows(), Count("reply")) << log;
  EXPECT_EQ(root_.Read(kMerchant + "S1002.req"), Sale(1002));
}

INSTANTIATE_TEST_SUITE_P(Changes, ConfirmedThenStoppedTest, ::testing::ValuesIn(ConfirmedCases()),
                         [](const ::testing::TestParamInfo<TConfirmedCase>& info) {
                           return std::string(info.param.command);
                         });

}  // namespace
}  // namespace quorlen
