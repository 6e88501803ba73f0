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
// charged once. And a sale written again while its answer stood unread and
// the server was down: set aside at the start, whichever way it stopped.
//
// A request file of many lines, each a call of 12 s at the host, stopped a
// second after its first line reached the host (each way of the stop table
// another process has): the server ends within a minute of the stop, having
// sent nothing after it, and the file's answer is in place before it ends,
// line by line: the line in hand as the host answered it, the lines never
// sent "not sent", with no row. And a request file of two sales, and an XML
// request of two transactions, the server killed while the first is at the
// host: the next start answers each line, the first from its row and the
// second "not sent"; the host got each line at most once.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/store/qv_database.h"
#include "platform/file_stamp.h"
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
  // call `slow` seconds and answers the later ones at once (`firstOnly`
  // false: keeps every call so).
  void StartWithSlowHost(int slow, bool firstOnly = true) {
    host_ = std::make_unique<testing::TarnwellIpHost>(
        root_.File("ip-host"),
        R"({"tls": "host", "slow": )" + std::to_string(slow) + (firstOnly ? R"(, "slow_first": 1})" : "}"));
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

  // The rows of the store.
  std::size_t Rows() const {
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    database.ExecWaiting("select count(*) from QVTRANSACTION");
    return database.Next() ? static_cast<std::size_t>(database.Column(1).AsInteger()) : 0;
  }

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

// A case of a stop way is named by the letters and digits of its row's name.
std::string StopWayCaseName(const ::testing::TestParamInfo<TStopWay>& info) {
  std::string name;
  for (const char* c = info.param.name; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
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
  // A TCP client waits behind the batch, untaken.
  const int client = testing::Connect(Port());
  ASSERT_GE(client, 0);
  const std::string tcpSale = "C1,CLERK1,77,4111111111111111,3012,30.02,55555,ADDR,123\x04";
  ASSERT_EQ(::send(client, tcpSale.data(), tcpSale.size(), MSG_NOSIGNAL), static_cast<ssize_t>(tcpSale.size()));
  std::this_thread::sleep_for(300ms);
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
  // The client was told before its connection closed: not sent (or, when
  // the stop came before its request was whole, refused), traced so.
  const std::string told = testing::ReadAll(client);
  ::close(client);
  if (told.rfind("NConnection Refused", 0) == 0) {
    EXPECT_EQ(told, "NConnection Refused - Server stopped\r\n\r\n");
    EXPECT_NE(Log().find("Connection closed by the server's stop before its request came"), std::string::npos) << Log();
  } else {
    EXPECT_EQ(told, "\"N Server stopped before sending - not sent\"\r\n\r\n\x04") << Log();
    EXPECT_NE(Log().find("IP request from 127.0.0.1 not processed: closed by the server's stop; answered not sent "
                         "(411111XXXXXX1111 - 30.02)"),
              std::string::npos)
        << Log();
  }
  EXPECT_EQ(Log().find("the client closed the connection"), std::string::npos) << Log();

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
                         StopWayCaseName);

// Requests of a batch that a stop puts back keep when their points of sale
// wrote them. The server, paused while three are dropped (one written long
// ago, taken first, one written two minutes ago, one now), takes them as one
// batch; the first is at its host when a till writes one more and the stop
// comes. The two not begun go back with their own writing times; at the next
// start the one written longer ago than a point of sale waits (90 s) is set
// aside unsent, and the other is taken before the till's, written after it.
TEST_F(StopTest, ARequestPutBackKeepsItsWritingTimeForTheRestartWindowAndTheQueue) {
  ASSERT_NO_FATAL_FAILURE(StartWithSlowHost(6));
  const auto writtenAgo = [&](const std::string& name, int cents, std::chrono::seconds ago) {
    const std::string hidden = kMerchant + "." + name;
    root_.Write(hidden, Sale(cents));
    timespec times[2];
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &times[0]), 0);
    times[0].tv_sec -= ago.count();
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, root_.File(hidden).c_str(), times, 0), 0);
    ASSERT_EQ(std::rename(root_.File(hidden).c_str(), Path(name).c_str()), 0);
    pointOfSaleRequests_.push_back(name);
  };
  // A file's modification time, in nanoseconds.
  const auto modified = [&](const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat(Path(name).c_str(), &st), 0) << name;
    return st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
  };
  ASSERT_EQ(::kill(server_, SIGSTOP), 0);
  ASSERT_NO_FATAL_FAILURE(writtenAgo("B1002.req", 1002, 300s));
  ASSERT_NO_FATAL_FAILURE(writtenAgo("B1004.req", 1004, 120s));
  ASSERT_NO_FATAL_FAILURE(writtenAgo("B1006.req", 1006, 0s));
  const long long written1004 = modified("B1004.req");
  const long long written1006 = modified("B1006.req");
  ASSERT_EQ(::kill(server_, SIGCONT), 0);
  ASSERT_TRUE(Eventually([&] { return HostCalls() == 1; }, testing::Stretched(60s))) << Log();
  ASSERT_TRUE(Eventually([&] { return !FileExists(Path("B1006.req")); }, testing::Stretched(60s))) << Log();
  // The till's request, written after the batch's.
  WriteRequest(kMerchant + "T1008.req", Sale(1008));
  ASSERT_EQ(::kill(server_, SIGTERM), 0);
  ASSERT_TRUE(Ended(testing::Stretched(60s))) << Log() << testing::ProcessState(server_);

  EXPECT_EQ(HostCalls(), 1u) << Log();
  for (const char* name : {"B1004.req", "B1006.req"}) {
    EXPECT_NE(Log().find(name + std::string(" was taken but not begun when the server was asked to stop")),
              std::string::npos)
        << name << Log();
  }
  EXPECT_EQ(root_.Read(kMerchant + "B1004.req"), Sale(1004));
  EXPECT_EQ(modified("B1004.req"), written1004);
  EXPECT_EQ(modified("B1006.req"), written1006);
  EXPECT_LT(modified("B1006.req"), modified("T1008.req"));

  LaunchServer();
  EXPECT_EQ(Answer(kMerchant + "T1008.ans").rfind("\"Y", 0), 0u) << Log();
  EXPECT_EQ(Answer(kMerchant + "B1006.ans").rfind("\"Y", 0), 0u) << Log();
  EXPECT_FALSE(FileExists(Path("B1004.req")));
  EXPECT_FALSE(FileExists(Path("B1004.ans")));
  EXPECT_NE(Log().find("B1004.req was written longer ago than its point of sale waits for an answer; it is not "
                       "answered"),
            std::string::npos)
      << Log();
  EXPECT_EQ(HostCharges({1002, 1004, 1006, 1008}), (std::map<int, int>{{1002, 1}, {1006, 1}, {1008, 1}})) << Log();
  // The put-back request went to the host before the till's written after it.
  std::vector<int> order;
  for (const std::string& hex : host_->Details("message")) {
    const std::string message = FromHex(hex);
    for (int cents : {1006, 1008}) {
      if (message.find(kFS + std::to_string(cents) + kFS) != std::string::npos) order.push_back(cents);
    }
  }
  EXPECT_EQ(order, (std::vector<int>{1006, 1008})) << Log();
}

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


// A sale answered, its answer left unread, the server stopped (killed, or
// stopped in order); while it is down its point of sale reads its answer
// and sends a sale under the same name, in either order. Written while the
// answer stood, it is that sale asked again: the next start sets it aside,
// charged once. Written after the answer was taken away, it is a new sale,
// and is charged.
struct TDownReAsk {
  const char* name;
  bool kill;
  bool writtenBeforeTheAnswerWasRead;
};

constexpr TDownReAsk kDownReAsks[] = {
    {"KilledWrittenWhileTheAnswerStood", true, true},
    {"StoppedWrittenWhileTheAnswerStood", false, true},
    {"KilledWrittenAfterTheAnswerWasRead", true, false},
    {"StoppedWrittenAfterTheAnswerWasRead", false, false},
};

void PrintTo(const TDownReAsk& c, std::ostream* os) { *os << c.name; }

class DownReAskTest : public StopTest, public ::testing::WithParamInterface<TDownReAsk> {};

TEST_P(DownReAskTest, ASaleWrittenAgainWhileItsAnswerStoodIsSetAsideAtTheNextStart) {
  const TDownReAsk row = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartWithSlowHost(0));
  WriteRequest(kMerchant + "AGAIN.req", Sale(1002));
  EXPECT_EQ(Answer(kMerchant + "AGAIN.ans").rfind("\"Y", 0), 0u) << Log();
  if (row.kill) {
    ::kill(server_, SIGKILL);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
    testing::KillProgramsOfThisRoot("KdrCom");
  } else {
    ::kill(server_, SIGTERM);
    ASSERT_TRUE(Ended(testing::Stretched(60s))) << Log();
  }
  ASSERT_TRUE(FileExists(Path("AGAIN.ans")));
  if (row.writtenBeforeTheAnswerWasRead) {
    WriteRequest(kMerchant + "AGAIN.req", Sale(1002));
    ASSERT_EQ(::unlink(Path("AGAIN.ans").c_str()), 0);
    ExpectSentAgainSetAsideAtTheNextStart();
    return;
  }
  ASSERT_EQ(::unlink(Path("AGAIN.ans").c_str()), 0);
  // Written in a later tick of the file system's clock than the answer was
  // taken away in: within one tick the two cannot be told apart.
  struct stat folder {};
  ASSERT_EQ(::stat(root_.File(kMerchant).c_str(), &folder), 0);
  ASSERT_TRUE(Eventually(
      [&] {
        root_.Write("tick", "");
        struct stat probe {};
        return ::stat(root_.File("tick").c_str(), &probe) == 0 &&
               Nanoseconds(probe.st_mtim) > Nanoseconds(folder.st_mtim);
      },
      testing::Stretched(10s)));
  WriteRequest(kMerchant + "AGAIN.req", Sale(1002));
  LaunchServer();
  EXPECT_EQ(Answer(kMerchant + "AGAIN.ans").rfind("\"Y", 0), 0u) << Log();
  EXPECT_EQ(HostCharges({1002}), (std::map<int, int>{{1002, 2}})) << Log();
}

INSTANTIATE_TEST_SUITE_P(Orders, DownReAskTest, ::testing::ValuesIn(kDownReAsks),
                         [](const ::testing::TestParamInfo<TDownReAsk>& info) { return info.param.name; });

// The outcome of each answer of a comma-separated answer file ("Y..." or
// "N<code> <text>", a line each), told as every reader tells it.
std::vector<TOutcome> CommaOutcomes(const std::string& answer) {
  std::vector<TOutcome> outcomes;
  std::size_t start = 0;
  for (std::size_t end; (end = answer.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = answer.substr(start, end - start);
    const bool approved = line.rfind("\"Y", 0) == 0;
    outcomes.push_back(line.size() < 2 ? TOutcome::Declined
                                       : OutcomeOf(approved, "", line.substr(2, line.size() - 3)));
  }
  return outcomes;
}

// The outcome of each TRANSACTION of an XML answer.
std::vector<TOutcome> XmlOutcomes(const std::string& answer) {
  const auto element = [](const std::string& text, const std::string& name) {
    const std::size_t from = text.find("<" + name + ">");
    if (from == std::string::npos) return std::string();
    const std::size_t begin = from + name.size() + 2;
    return text.substr(begin, text.find("</" + name + ">", begin) - begin);
  };
  std::vector<TOutcome> outcomes;
  for (std::size_t at = answer.find("<TRANSACTION>"); at != std::string::npos;
       at = answer.find("<TRANSACTION>", at + 1)) {
    const std::string one = answer.substr(at, answer.find("</TRANSACTION>", at) - at);
    outcomes.push_back(OutcomeOf(element(one, "RESULT_SUCCESS") == "T", "", element(one, "RESULT_DESCRIPTION")));
  }
  return outcomes;
}

// A sale of `cents` as a TRANSACTION of an XML request.
std::string XmlSale(int cents) {
  char amount[32];
  std::snprintf(amount, sizeof amount, "%d.%02d", cents / 100, cents % 100);
  return "<TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>4111111111111111</ACCOUNT>"
         "<EXPIRATION>3012</EXPIRATION><AMOUNT>" + std::string(amount) + "</AMOUNT><ZIP>55555</ZIP></TRANSACTION>";
}

// A request form of many lines: its file names, a request of sales of the
// amounts (in cents, one line or transaction each), and how its answer tells
// each line's outcome.
struct TManyLineForm {
  const char* name;
  const char* request;
  const char* answer;
  std::string (*text)(const std::vector<int>& cents);
  std::vector<TOutcome> (*outcomes)(const std::string& answer);
};

// A case is named by its form in the test's output.
void PrintTo(const TManyLineForm& form, std::ostream* out) { *out << form.name; }

const TManyLineForm kManyLineForms[] = {
    {"CommaLines", "MANY.req", "MANY.ans",
     [](const std::vector<int>& cents) {
       std::string text;
       for (int c : cents) text += Sale(c);
       return text;
     },
     CommaOutcomes},
    {"XmlTransactions", "MANY.QVR", "MANY.QVA",
     [](const std::vector<int>& cents) {
       std::string text = "<?xml version=\"1.0\"?><QVTRANSACTION>";
       for (int c : cents) text += XmlSale(c);
       return text + "</QVTRANSACTION>";
     },
     XmlOutcomes},
};

// The first line approved, the rest not sent.
std::vector<TOutcome> FirstSentOnly(std::size_t lines) {
  std::vector<TOutcome> outcomes(lines, TOutcome::NotSent);
  outcomes.front() = TOutcome::Approved;
  return outcomes;
}

class StopBetweenLinesTest : public StopTest, public ::testing::WithParamInterface<TStopWay> {};

TEST_P(StopBetweenLinesTest, TheLinesNeverSentAreAnsweredNotSentBeforeTheServerEnds) {
  const TStopWay way = GetParam();
  if (!testing::TStopWayAsker::CanAsk(way)) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh)";
  testing::TStopWayAsker asker(way);
  ASSERT_NO_FATAL_FAILURE(asker.Prepare());
  ASSERT_NO_FATAL_FAILURE(StartWithSlowHost(12, false));
  testing::TStopWayAsker::RestorePlatform();
  const std::vector<int> sales = {1002, 1004, 1006, 1008, 1010, 1012};
  const TManyLineForm& form = kManyLineForms[0];
  WriteRequest(kMerchant + form.request, form.text(sales));
  ASSERT_TRUE(Eventually([&] { return HostCalls() == 1; }, testing::Stretched(60s))) << Log();
  std::this_thread::sleep_for(1s);
  ASSERT_NO_FATAL_FAILURE(asker.Ask(server_, Program(), root_.File("shutdown.out")));
  const bool ended = Ended(testing::Stretched(60s));
  ASSERT_TRUE(ended) << Log() << testing::ProcessState(server_);

  // Nothing went to the host after the stop; the line in hand was answered
  // as the host answered it and the rest not sent, in place before the end.
  EXPECT_EQ(HostCalls(), 1u) << Log();
  EXPECT_EQ(HostCharges(sales), (std::map<int, int>{{1002, 1}})) << Log();
  const std::string answer = root_.Read(kMerchant + form.answer);
  EXPECT_EQ(form.outcomes(answer), FirstSentOnly(sales.size())) << answer;
  EXPECT_NE(Log().find("Stop asked: lines 2 to 6 of 6 of request file " + Path(form.request)), std::string::npos)
      << Log();
  for (const char* left : {"MANY.hld", "MANY.qvh"}) EXPECT_FALSE(FileExists(Path(left))) << left;
  // A row for the sale the host answered, none for a line never sent.
  EXPECT_EQ(Rows(), 1u);
}

INSTANTIATE_TEST_SUITE_P(OutsideWays, StopBetweenLinesTest, ::testing::ValuesIn(OutsideWays()),
                         StopWayCaseName);

class KilledBetweenLinesTest : public StopTest, public ::testing::WithParamInterface<TManyLineForm> {};

TEST_P(KilledBetweenLinesTest, EachLineIsAnsweredAtTheNextStartAndNoneIsSentTwice) {
  const TManyLineForm form = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartWithSlowHost(6));
  const std::vector<int> sales = {1002, 1004};
  WriteRequest(kMerchant + form.request, form.text(sales));
  ASSERT_TRUE(Eventually([&] { return HostCalls() == 1; }, testing::Stretched(60s))) << Log();
  ASSERT_EQ(::kill(server_, SIGKILL), 0);
  ::waitpid(server_, nullptr, 0);
  server_ = -1;
  EXPECT_FALSE(FileExists(Path(form.answer)));

  // KdrCom finishes the call in hand and stores its row; the start answers
  // that line from it, and the line after it not sent.
  LaunchServer();
  const std::string answer = Answer(kMerchant + form.answer);
  EXPECT_EQ(form.outcomes(answer), FirstSentOnly(sales.size())) << answer << Log();
  EXPECT_NE(Log().find("Request file " + Path(form.request) + " line 2 never went to a host before the server "
                       "stopped; it is answered not sent"),
            std::string::npos)
      << Log();
  EXPECT_NE(Log().find(" was interrupted after 1 of 2 lines went to a host; the 1 that never went are answered "
                       "not sent; its answer is put in place: " + Path(form.answer)),
            std::string::npos)
      << Log();
  // Nothing of it set aside.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(root_.File("Quorlen/History"), error)) {
    EXPECT_NE(entry.path().filename().string().rfind("Left at start-up ", 0), 0u) << entry.path() << Log();
  }
  // A sale after it is answered, so the start is done with the held file.
  WriteRequest(kMerchant + "AFTER.req", Sale(1006));
  EXPECT_EQ(Answer(kMerchant + "AFTER.ans").rfind("\"Y", 0), 0u) << Log();
  EXPECT_EQ(HostCharges({1002, 1004, 1006}), (std::map<int, int>{{1002, 1}, {1006, 1}})) << Log();
  EXPECT_EQ(Rows(), 2u);
}

INSTANTIATE_TEST_SUITE_P(ManyLineForms, KilledBetweenLinesTest, ::testing::ValuesIn(kManyLineForms),
                         [](const ::testing::TestParamInfo<TManyLineForm>& info) { return info.param.name; });

}  // namespace
}  // namespace quorlen
