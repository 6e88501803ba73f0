// The real QorlnSrv selling through KdrCom over TLS to the first processor's
// simulated host (tests/peers/tarnwell_host.py), which answers its first call
// slowly, with a backlog of sales and points of sale that keep sending:
// stopped by each way of the stop table that comes from outside (the
// shutdown message, the signals, the signal to the server and its link
// servers together, the end of its display; each asked twice), it ends
// within a minute of the stop with the call's own answer and no link server
// left running, and sends the host nothing after the request in hand; the requests
// not begun, and those written after the stop, wait in their folder as they
// were written, and the next start charges each once. And a sale sent again
// under its name while the server held it, the server killed during the
// call, started, stopped within a second and started again: answered once,
// charged once.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/system_root.h"
#include "server/loop/stop_ways.h"
#include "tests/server_shell/stop_way_asker.h"
#include "tests/support/real_server.h"
#include "tests/support/tarnwell_ip_host.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kFS = 0x1C;
const std::string kMerchant = "Quorlen/Transactions/Merchant1/";

// A sale of `cents` (even, so the host approves it): its amount names it in
// the host's record.
std::string Sale(int cents) {
  char amount[32];
  std::snprintf(amount, sizeof amount, "%d.%02d", cents / 100, cents % 100);
  return "C1,CLERK1,77,4111111111111111,3012," + std::string(amount) + ",55555,ADDR,123\r\n";
}

std::string FromHex(const std::string& hex) {
  std::string text;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return text;
}

class StopTest : public testing::RealServerTest {
 protected:
  // The server selling through KdrCom to the host, which keeps its first
  // call `slow` seconds and answers the later ones at once.
  void StartWithSlowHost(int slow) {
    host_ = std::make_unique<testing::TarnwellIpHost>(
        root_.File("ip-host"), R"({"tls": "host", "slow": )" + std::to_string(slow) + R"(, "slow_first": 1})");
    ASSERT_NE(host_->Port(), 0);
    ASSERT_NO_FATAL_FAILURE(StartSellingToIpHost(host_->Port(), QUORLEN_KDRCOM_PATH));
  }

  // How often the host was asked to charge each of these amounts (in
  // cents); the reversal of a sale of unknown outcome charges nothing.
  std::map<int, int> HostCharges(const std::vector<int>& amounts) const {
    std::map<int, int> charges;
    for (const std::string& hex : host_->Details("message")) {
      const std::string message = FromHex(hex);
      const std::size_t code = message.find("CM1");
      if (code != std::string::npos && message.size() >= code + 9) {
        const std::string ends = message.substr(code + 7, 2);
        if (ends == "31" || ends == "61") continue;
      }
      for (int cents : amounts) {
        if (message.find(kFS + std::to_string(cents) + kFS) != std::string::npos) ++charges[cents];
      }
    }
    return charges;
  }
  std::size_t HostCalls() const { return host_->Details("message").size(); }

  std::string Path(const std::string& name) const { return root_.File(kMerchant + name); }

  // Waits for the server to end; false when it did not within the limit.
  bool Ended(std::chrono::milliseconds limit) {
    const int status = testing::WaitExit(server_, limit);
    if (status == -1) return false;
    EXPECT_EQ(status, 0);
    server_ = -1;
    return true;
  }


  // The next start: AGAIN.req, the sale 10.02 sent again under its name, is
  // set aside, never answered nor charged; a sale after it is (once it is
  // answered the loop has passed the name).
  void ExpectSentAgainSetAsideAtTheNextStart() {
    LaunchServer();
    WriteRequest(kMerchant + "AFTER.req", Sale(1004));
    EXPECT_EQ(Answer(kMerchant + "AFTER.ans").rfind("\"Y", 0), 0u) << Log();
    EXPECT_FALSE(FileExists(Path("AGAIN.req")));
    EXPECT_FALSE(FileExists(Path("AGAIN.ans"))) << root_.Read(kMerchant + "AGAIN.ans") << Log();
    EXPECT_NE(Log().find("AGAIN.req was sent again under its name while its first sending was answered"),
              std::string::npos)
        << Log();
    EXPECT_EQ(HostCharges({1002, 1004}), (std::map<int, int>{{1002, 1}, {1004, 1}})) << Log();
  }

  std::unique_ptr<testing::TarnwellIpHost> host_;
};

// The ways that come from outside the server.
std::vector<TStopWay> OutsideWays() {
  std::vector<TStopWay> ways;
  for (const TStopWay& way : kStopWays) {
    if (testing::TStopWayAsker::FromOutside(way)) ways.push_back(way);
  }
  return ways;
}

class StopWayTest : public StopTest, public ::testing::WithParamInterface<TStopWay> {};

TEST_P(StopWayTest, AStopEndsTheServerAfterTheRequestInHandWhatKeepsArriving) {
  const TStopWay way = GetParam();
  if (!testing::TStopWayAsker::CanAsk(way)) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh)";
  testing::TStopWayAsker asker(way);
  ASSERT_NO_FATAL_FAILURE(asker.Prepare());
  ASSERT_NO_FATAL_FAILURE(StartWithSlowHost(6));
  testing::TStopWayAsker::RestorePlatform();
  // The backlog: one source's batch, the first at its host.
  std::vector<int> written = {1002, 1004, 1006};
  for (int cents : written) WriteRequest(kMerchant + "B" + std::to_string(cents) + ".req", Sale(cents));
  ASSERT_TRUE(Eventually([&] { return HostCalls() == 1; }, testing::Stretched(60s))) << Log();

  // Points of sale keep sending, every 300 ms, until the server has ended.
  std::atomic<bool> sending{true};
  std::vector<int> sent;
  std::thread pointOfSale([&] {
    for (int cents = 2002; sending && cents < 2400; cents += 2) {
      WriteRequest(kMerchant + "P" + std::to_string(cents) + ".req", Sale(cents));
      sent.push_back(cents);
      std::this_thread::sleep_for(300ms);
    }
  });
  const std::string shutdownOutput = root_.File("shutdown.out");
  ASSERT_NO_FATAL_FAILURE(asker.Ask(server_, Program(), shutdownOutput));
  std::this_thread::sleep_for(500ms);
  // A second stop while the first waits for the host.
  if (server_ > 0 && ::kill(server_, 0) == 0) {
    ASSERT_NO_FATAL_FAILURE(asker.Ask(server_, Program(), shutdownOutput));
  }
  const bool ended = Ended(testing::Stretched(60s));
  sending = false;
  pointOfSale.join();
  ASSERT_TRUE(ended) << Log() << testing::ProcessState(server_);

  // Nothing went to the host after the request in hand, which was answered.
  EXPECT_EQ(HostCalls(), 1u) << Log();
  EXPECT_EQ(root_.Read(kMerchant + "B1002.ans").rfind("\"Y", 0), 0u) << Log();
  EXPECT_NE(Log().find(std::string("Stop asked (") + NotedAs(way).name + ")"), std::string::npos) << Log();
  EXPECT_NE(Log().find("Server shutdown"), std::string::npos) << Log();
  // The link server ends too: at once when signalled, else once the server let it go.
  EXPECT_TRUE(Eventually([] { return testing::ProgramsOfThisRoot("KdrCom").empty(); }, testing::Stretched(30s)));
  // The rest waits in its folder, as it was written.
  written.insert(written.end(), sent.begin(), sent.end());
  for (int cents : written) {
    if (cents == 1002) continue;
    const std::string name = (cents < 2000 ? "B" : "P") + std::to_string(cents);
    EXPECT_EQ(root_.Read(kMerchant + name + ".req"), Sale(cents)) << name << Log();
    for (const char* left : {".hld", ".qvh", ".ans"}) EXPECT_FALSE(FileExists(Path(name + left))) << name + left;
  }

  // The next start charges each once.
  LaunchServer();
  for (int cents : written) {
    const std::string name = (cents < 2000 ? "B" : "P") + std::to_string(cents);
    const std::string answer = Answer(kMerchant + name + ".ans");
    EXPECT_EQ(answer.rfind("\"Y", 0), 0u) << name << ": " << answer << Log();
  }
  std::map<int, int> expected;
  for (int cents : written) expected[cents] = 1;
  EXPECT_EQ(HostCharges(written), expected) << Log();
}

INSTANTIATE_TEST_SUITE_P(OutsideWays, StopWayTest, ::testing::ValuesIn(OutsideWays()),
                         [](const ::testing::TestParamInfo<TStopWay>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

// The display ends while the server waits for requests, nothing in hand: Qt
// meets the broken connection in its own event loop, and the server's stop
// still runs before the program ends, with status 0.
TEST_F(StopTest, TheEndOfTheDisplayWhileIdleRunsTheOrderlyStop) {
  const TStopWay& display = *std::find_if(std::begin(kStopWays), std::end(kStopWays),
                                          [](const TStopWay& way) { return way.route == TStopRoute::Display; });
  if (!testing::TStopWayAsker::CanAsk(display)) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh)";
  testing::TStopWayAsker asker(display);
  ASSERT_NO_FATAL_FAILURE(asker.Prepare());
  ASSERT_NO_FATAL_FAILURE(StartWithSlowHost(6));
  testing::TStopWayAsker::RestorePlatform();
  ASSERT_NO_FATAL_FAILURE(asker.Ask(server_, Program(), root_.File("shutdown.out")));
  ASSERT_TRUE(Ended(testing::Stretched(60s))) << Log() << testing::ProcessState(server_) << root_.Read("server.out");
  EXPECT_NE(Log().find("Stop asked (the end of the display)"), std::string::npos) << Log();
  EXPECT_NE(Log().find("Server shutdown"), std::string::npos) << Log();
  EXPECT_EQ(HostCalls(), 0u);
}

// A point of sale whose sale is held past its wait sends it again under its
// name; the server and its link server are killed while the call is at the
// host; the start answers the sale "OUTCOME UNKNOWN" from its stored row, and
// the point of sale reads it; a stop within a second of that start, and a
// start: the sale sent again is never taken as a new one.
TEST_F(StopTest, ASaleSentAgainUnderItsNameIsChargedOnceThroughAKillAStartAQuickStopAndAStart) {
  ASSERT_NO_FATAL_FAILURE(StartWithSlowHost(60));
  WriteRequest(kMerchant + "AGAIN.req", Sale(1002));
  ASSERT_TRUE(Eventually([&] { return HostCalls() == 1; }, testing::Stretched(60s))) << Log();
  ASSERT_FALSE(FileExists(Path("AGAIN.req")));
  WriteRequest(kMerchant + "AGAIN.req", Sale(1002));
  ::kill(server_, SIGKILL);
  ::waitpid(server_, nullptr, 0);
  server_ = -1;
  testing::KillProgramsOfThisRoot("KdrCom");

  LaunchServer();
  const std::string answer = Answer(kMerchant + "AGAIN.ans");
  EXPECT_NE(answer.find("OUTCOME UNKNOWN"), std::string::npos) << answer << Log();
  ASSERT_EQ(::unlink(Path("AGAIN.ans").c_str()), 0);
  EXPECT_EQ(testing::WaitExit(testing::Start({Program(), "/SHUTDOWN"}, root_.File("shutdown.out"))), 0);
  ASSERT_TRUE(Ended(testing::Stretched(60s))) << Log();

  ExpectSentAgainSetAsideAtTheNextStart();
}

// The same sale sent again while the server held it, the server stopped
// (not killed) during the call: the call is answered, the sale sent again
// waits in its folder; the point of sale reads the answer, and the next start
// sets the sale sent again aside from the record of the answers placed.
TEST_F(StopTest, ASaleSentAgainUnderItsNameBeforeAStopIsChargedOnceAtTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(StartWithSlowHost(4));
  WriteRequest(kMerchant + "AGAIN.req", Sale(1002));
  ASSERT_TRUE(Eventually([&] { return HostCalls() == 1; }, testing::Stretched(60s))) << Log();
  ASSERT_FALSE(FileExists(Path("AGAIN.req")));
  WriteRequest(kMerchant + "AGAIN.req", Sale(1002));
  EXPECT_EQ(testing::WaitExit(testing::Start({Program(), "/SHUTDOWN"}, root_.File("shutdown.out"))), 0);
  ASSERT_TRUE(Ended(testing::Stretched(60s))) << Log();
  EXPECT_EQ(root_.Read(kMerchant + "AGAIN.ans").rfind("\"Y", 0), 0u) << Log();
  EXPECT_EQ(root_.Read(kMerchant + "AGAIN.req"), Sale(1002));
  ASSERT_EQ(::unlink(Path("AGAIN.ans").c_str()), 0);

  ExpectSentAgainSetAsideAtTheNextStart();
}

}  // namespace
}  // namespace quorlen
