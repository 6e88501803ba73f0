// The real QorlnSrv on a desktop of its own (a virtual display with a window
// manager and a tray), selling through KdrCom over TLS to the first
// processor's simulated host, which holds each call until the test has done
// what it does during it (however slow a loaded machine makes that), while
// points of sale keep writing sales. While the host holds a call the tray
// icon's menu opens and the monitor window comes up and shows the call's
// lines; the tray's Exit chosen during the next call ends the server once
// that call is answered, the rest waiting in their folders as written. The
// host's record shows each call answered before the next went out, and the
// rows are the calls the host answered, each request answered once.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/store/qv_database.h"
#include "platform/system_root.h"
#include "tests/support/desktop_server_test.h"
#include "tests/support/real_server.h"
#include "tests/support/simulated_modem.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/virtual_desktop.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

const std::string kMerchant = "Quorlen/Transactions/Merchant1/";

// A sale of `cents` (even, so the host approves it).
std::string Sale(int cents) {
  char amount[32];
  std::snprintf(amount, sizeof amount, "%d.%02d", cents / 100, cents % 100);
  return "C1,CLERK1,77,4111111111111111,3012," + std::string(amount) + ",55555,ADDR,123\r\n";
}

class WindowDuringCallTest : public testing::DesktopServerTest {
 protected:
  void SetUp() override {
    DesktopServerTest::SetUp();
    if (!Ready()) return;
    // Held at most 120 s, inside the link's wait.
    host_ = std::make_unique<testing::TarnwellIpHost>(root_.File("ip-host"),
                                                      R"({"tls": "host", "slow": 120, "gate": ")" + Gate() + R"("})");
    ASSERT_NE(host_->Port(), 0);
    const TOnDesktop shown(*desktop_);
    StartSellingToIpHost(host_->Port(), QUORLEN_KDRCOM_PATH, 180000);
  }
  void TearDown() override {
    sending_ = false;
    if (pointOfSale_.joinable()) pointOfSale_.join();
    RealServerTest::TearDown();
  }

  // The host's gate: the file that says how many calls it may answer.
  std::string Gate() const { return root_.File("ip-host-gate"); }
  void LetTheHostAnswer(int calls) const { root_.Write("ip-host-gate", std::to_string(calls) + "\n"); }

  // The host's calls and answers, in the order it saw them.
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

  // The shown window of the server, besides those in `before`, named `name`
  // (any name when empty).
  std::string NewWindow(const std::vector<TWindow>& before, const std::string& name = "") const {
    for (const TWindow& window : Shown()) {
      const bool old = std::any_of(before.begin(), before.end(), [&](const TWindow& w) { return w.id == window.id; });
      if (!old && (name.empty() || window.name == name)) return window.id;
    }
    return {};
  }
  // Whether the monitor window ("Quorlen Server" and its version) is shown.
  bool MonitorShown() const {
    const std::vector<TWindow> shown = Shown();
    return std::any_of(shown.begin(), shown.end(),
                       [](const TWindow& w) { return w.name.rfind("Quorlen Server", 0) == 0 && w.width > 400; });
  }
  // A till writes a sale every two seconds until the test ends.
  void KeepSelling() {
    pointOfSale_ = std::thread([this] {
      for (int cents = 2002; sending_ && cents < 2100; cents += 2) {
        WriteRequest(kMerchant + "P" + std::to_string(cents) + ".req", Sale(cents));
        written_.push_back(cents);
        for (int i = 0; sending_ && i < 20; ++i) std::this_thread::sleep_for(100ms);
      }
    });
  }

  std::unique_ptr<testing::TarnwellIpHost> host_;
  std::atomic<bool> sending_{true};
  std::vector<int> written_;
  std::thread pointOfSale_;
};

TEST_F(WindowDuringCallTest, TheTrayAndTheWindowAnswerWhileTheHostHoldsACallAndExitEndsTheServerAfterIt) {
  WriteRequest(kMerchant + "S1002.req", Sale(1002));
  KeepSelling();
  ASSERT_TRUE(Eventually([&] { return HostHolds(1); }, testing::Stretched(60s))) << Log();

  // The call's lines are in the trace while the host holds it.
  EXPECT_NE(Log().find("Contacting Processor..."), std::string::npos) << Log();
  // The tray icon's menu opens, and the monitor window comes up from it,
  // while the host still holds the call.
  std::string icon;
  ASSERT_TRUE(Eventually([&] { return !(icon = TrayIcon()).empty(); }, testing::Stretched(20s)))
      << "no tray icon of the server: " << X({kXwininfo, "-root", "-tree"});
  const std::string menu = OpenTrayMenu();
  ASSERT_FALSE(menu.empty()) << "the tray icon's menu never showed\n" << X({kXwininfo, "-root", "-tree"});
  EXPECT_TRUE(HostHolds(1)) << "the menu waited for the call";
  MenuKeys(menu, {"Down", "Return"});  // "&Open Quorlen Server"
  EXPECT_TRUE(Eventually([&] { return MonitorShown(); }, testing::Stretched(10s))) << X({kXwininfo, "-root", "-tree"});
  EXPECT_TRUE(HostHolds(1)) << "the window waited for the call";
  LetTheHostAnswer(1);

  // During the next call: Exit from the tray's menu, and Yes.
  ASSERT_TRUE(Eventually([&] { return HostHolds(2); }, testing::Stretched(60s))) << Log();
  const std::vector<TWindow> beforeExit = Shown();
  const std::string exitMenu = OpenTrayMenu();
  ASSERT_FALSE(exitMenu.empty()) << "the tray icon's menu never showed\n" << X({kXwininfo, "-root", "-tree"});
  MenuKeys(exitMenu, {"Up", "Return"});  // "E&xit"
  std::string question;
  ASSERT_TRUE(Eventually([&] { return !(question = NewWindow(beforeExit, "Quorlen Server")).empty(); },
                         testing::Stretched(10s)))
      << X({kXwininfo, "-root", "-tree"});
  X({kXdotool, "windowactivate", "--sync", question});
  X({kXdotool, "key", "--window", question, "Return"});
  EXPECT_TRUE(Eventually([&] { return Log().find("Stop asked (the tray's Exit)") != std::string::npos; },
                         testing::Stretched(10s)))
      << Log();
  EXPECT_TRUE(HostHolds(2)) << "the question waited for the call" << ::testing::PrintToString(HostEvents()) << Log();
  LetTheHostAnswer(2);

  // The server ends once that call is answered.
  const int status = testing::WaitExit(server_, testing::Stretched(60s));
  ASSERT_EQ(status, 0) << Log() << testing::ProcessState(server_);
  server_ = -1;
  sending_ = false;
  pointOfSale_.join();

  // Each call answered before the next went out; none after the second.
  EXPECT_EQ(HostEvents(), (std::vector<std::string>{"message", "reply", "message", "reply"})) << Log();
  // Two answers and two rows; the rest waits in its folder as written.
  int answered = 0;
  std::vector<int> all = {1002};
  all.insert(all.end(), written_.begin(), written_.end());
  for (const int cents : all) {
    const std::string name = (cents < 2000 ? "S" : "P") + std::to_string(cents);
    if (FileExists(root_.File(kMerchant + name + ".ans"))) {
      EXPECT_EQ(root_.Read(kMerchant + name + ".ans").rfind("\"Y", 0), 0u) << name;
      ++answered;
    } else {
      EXPECT_EQ(root_.Read(kMerchant + name + ".req"), Sale(cents)) << name << Log();
    }
  }
  EXPECT_EQ(answered, 2) << Log();
  EXPECT_EQ(Rows(), 2u);
  // The stop is said when it is asked, the shutdown when it runs.
  const std::string log = Log();
  const std::size_t asked = log.find("Stop asked (the tray's Exit)");
  const std::size_t shutdown = log.find("Server shutdown");
  ASSERT_NE(asked, std::string::npos) << log;
  ASSERT_NE(shutdown, std::string::npos) << log;
  EXPECT_LT(asked, shutdown);
  EXPECT_EQ(log.find("Server shutdown", shutdown + 1), std::string::npos) << log;
  EXPECT_LT(log.rfind("Result: "), shutdown) << log;
  EXPECT_GT(log.rfind("Result: "), asked) << log;
}

}  // namespace
}  // namespace quorlen
