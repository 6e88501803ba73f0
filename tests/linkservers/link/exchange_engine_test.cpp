#include "linkservers/link/exchange_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "FZCom/com/fz_errors.h"
#include "KDRCom/link/kdrcom_link.h"
#include "KDRCom/messages/echeck_requests.h"
#include "common/com/link_failures.h"
#include "linkservers/link/modem.h"
#include "linkservers/link/msg_agent.h"
#include "linkservers/support/com_errors.h"
#include "linkservers/link/winsock_qv.h"
#include "platform/clock.h"
#include "tests/linkservers/link/host_link_fixture.h"
#include "tests/support/link_test_windows.h"

namespace quorlen {
namespace {

using std::chrono::milliseconds;
using testing::HostCall;
using testing::kPrimary;
using testing::kSecondary;
using testing::ModemEvent;
using testing::THostSettings;
using testing::Holds;
using testing::LogEntry;

class ExchangeEngineTest : public testing::HostLinkTest {
 protected:
  void SetUp() override {
    HostLinkTest::SetUp();
    testing::FixClock(2026, 12, 13);
  }
};

// PRIMARYMODEMSPEED is the call's rate, never the port's: whatever it holds
// (the server's own default is empty, 14400 and 19200 are read as 1440 and
// 1920), the line opens at its own speed and the call goes through.
TEST_F(ExchangeEngineTest, AnyModemSpeedSettingDials) {
  for (const char* speed : {"", "0", "1440", "1920", "2400", "9600"}) {
    SCOPED_TRACE(std::string("PRIMARYMODEMSPEED=") + speed);
    std::string settings = root_.Read("TWL/DezOri.INI");
    const std::size_t at = settings.find("PRIMARYMODEMSPEED=");
    settings.replace(at, settings.find("\r\n", at) - at, std::string("PRIMARYMODEMSPEED=") + speed);
    root_.Write("TWL/DezOri.INI", settings);
    StartHost(Answering("APPROVED"));
    const TResult r = Exchange(Request());
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Response, std::string("APPROVED") + testing::kEtx);
  }
}

TEST_F(ExchangeEngineTest, OneExchangeDialsFramesAndLogsTheTraffic) {
  StartHost(Answering("APPROVED 123456"));
  const std::string request = Request();
  const TResult r = Exchange(request);

  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Response, std::string("APPROVED 123456") + testing::kEtx);
  EXPECT_TRUE(r.Sent);
  EXPECT_EQ(modem_->Dials(), std::vector<std::string>{kPrimary});
  EXPECT_EQ(Messages(), std::vector<std::string>{request});
  EXPECT_TRUE(modem_->WaitFor({"ack", ""}));

  const std::string sent = std::string("*02ROUTE12345\x1c") + "000001MERCH00000001\x1c" + "CM1000100\x1c...";
  EXPECT_EQ(TrafficLog(), LogEntry("   ", "DIALING 5550100") +
                              LogEntry("   ", "CONNECTED SUCCESSFULLY...WAITING FOR ENQ...") +
                              LogEntry("RCV", "ENQ RECEIVED...") + LogEntry("XMT", sent) +
                              LogEntry("RCV", "APPROVED 123456"));
  EXPECT_TRUE(Holds(TrafficLog(), "<XMT>(047)*02ROUTE12345"));
  EXPECT_FALSE(Holds(TrafficLog(), "4111111111111111"));
  struct stat st {};
  ASSERT_EQ(::stat(root_.File("TWL/txrx.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST_F(ExchangeEngineTest, NothingIsLoggedWhileTheLogFlagIsOff) {
  StartHost(Answering("APPROVED"));
  const std::string ini = root_.Read("TWL/DezOri.INI");
  root_.Write("TWL/DezOri.INI", ini.substr(0, ini.find("LOG=YES")) + "LOG=NO\r\n");
  EXPECT_EQ(Exchange(Request()).Code, 0);
  EXPECT_EQ(TrafficLog(), "");
}

TEST_F(ExchangeEngineTest, DiallingGoesThroughTheNumbersAsTheSettingsSay) {
  const std::string noEnq = HostCall(R"({"greeting": "none"})");
  const std::string eot = HostCall(R"({"greeting": "eot"})");
  const std::string answered = HostCall(Answering("OK"));
  struct Case {
    const char* name;
    THostSettings settings;
    std::string numbers;
    int code;
    std::vector<std::string> dials;
    std::vector<std::string> logged;
  };
  const std::string p = std::string("\"") + kPrimary + "\": ";
  const std::string s = std::string("\"") + kSecondary + "\": ";
  const Case cases[] = {
      {"two dials per number, no ENQ", {.DialAttempts = 2}, p + "[" + noEnq + "], " + s + "[" + noEnq + "]", -1029,
       {kPrimary, kPrimary, kSecondary, kSecondary},
       {"Timed Out Waiting for ENQ...", "ATTEMPTING REDIAL..."}},
      {"no dial attempts: one dial per number", {.DialAttempts = 0}, p + "[" + noEnq + "], " + s + "[" + noEnq + "]",
       -1029, {kPrimary, kSecondary}, {}},
      {"empty primary number", {.Primary = ""}, p + "[" + answered + "]", -1015, {}, {"DIAL FAILED..."}},
      {"busy primary, secondary connects", {}, p + R"([{"outcome": "busy"}], )" + s + "[" + answered + "]", 0,
       {kPrimary, kSecondary}, {"ERROR - Couldn't Connect to Host", "DIALING 5550200"}},
      {"EOT instead of ENQ: the next dial", {.DialAttempts = 2}, p + "[" + eot + ", " + answered + "]", 0,
       {kPrimary, kPrimary}, {"EOT RECEIVED...WHEN WAITING FOR ENQ"}},
      // Without the IP link library (the test's empty program folder) an IP open cannot connect.
      {"IP: no link library", {.CommType = "IP"}, p + "[" + answered + "]", -4012, {}, {}},
      // The empty number is not dialled: the call ends as the primary's last dial did.
      {"empty secondary after the primary's dials", {.Secondary = ""}, p + "[" + noEnq + "]", -1018, {kPrimary},
       {"Timed Out Waiting for ENQ..."}},
  };
  // Hosts that never send ENQ are given up on sooner.
  ::setenv(kLinkWindowsVariable, testing::kDialTableWindows, 1);
  ASSERT_TRUE(ForceDirectories(root_.File("programs")));
  SetIpLinkFolderForTesting(root_.File("programs"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings(c.settings);
    Start(c.numbers);
    const std::size_t before = TrafficLog().size();
    const TResult r = Exchange(Request());
    EXPECT_EQ(r.Code, c.code);
    EXPECT_EQ(r.Sent, c.code == 0);
    EXPECT_EQ(modem_->Dials(), c.dials);
    // A failed open leaves no call up; the hang-up follows the caller's answer.
    if (c.code != 0 && !c.dials.empty()) {
      EXPECT_TRUE(LogHolds("DROPPED LINE...", before));
    }
    const std::string log = TrafficLog().substr(before);
    for (const std::string& text : c.logged) EXPECT_TRUE(Holds(log, text)) << text << log;
  }
  SetIpLinkFolderForTesting("");
}

// The simulated modem's outcome of a dial the modem answers so; empty for an
// answer it gives no dial (those are the modem test's).
std::string PeerOutcome(TModemAnswer answer) {
  switch (answer) {
    case TModemAnswer::Busy: return "busy";
    case TModemAnswer::NoAnswer: return "no answer";
    case TModemAnswer::NoDialtone: return "no dialtone";
    case TModemAnswer::NoCarrier: return "no carrier";
    case TModemAnswer::Error: return "error";
    case TModemAnswer::Silence: return "silence";
    default: return "";
  }
}

// One number set (as the set-up writes it) and a host that does not take the
// call: the empty secondary is never dialled, and the outcome is the
// primary's dial's, in the modem's words; nothing was sent, and both link
// servers have a text of it, never the empty number's.
TEST_F(ExchangeEngineTest, WithOneNumberSetACallTheHostDoesNotTakeEndsInTheModemsWords) {
  ::setenv(kLinkWindowsVariable, testing::kDialTableWindows, 1);
  Settings({.Secondary = ""});
  for (const TDialEnd& end : DialEnds()) {
    const std::string outcome = PeerOutcome(end.Answer);
    SCOPED_TRACE(outcome);
    if (outcome.empty()) {
      // The peer has no dial that ends so: only an answer no dial gets, or a line lost.
      EXPECT_TRUE(end.Answer == TModemAnswer::Ok || end.Answer == TModemAnswer::LineLost);
      continue;
    }
    Start(std::string("\"") + kPrimary + R"(": [{"outcome": ")" + outcome + R"("}])");
    const TResult r = Exchange(Request());
    const int code = CMsgAgent::MapLinkResult(end.Status);
    EXPECT_EQ(r.Code, code);
    EXPECT_FALSE(r.Sent);
    EXPECT_EQ(modem_->Dials(), std::vector<std::string>{kPrimary});
    EXPECT_NE(code, CMsgAgent::MapLinkResult(link_status::kEmptyNumber));
    for (const TComErrorVocabulary* words : {&KdrComErrors(), &FennickComErrors()}) {
      const HRESULT result = MapResultToHResult(code, *words);
      EXPECT_TRUE(NothingSent(result)) << std::hex << result;
      EXPECT_FALSE(LoadComString(ErrorStringId(result, *words), *words).empty()) << code;
    }
  }
}

TEST_F(ExchangeEngineTest, FrameFaultsAreAnsweredAndBounded) {
  struct Case {
    const char* name;
    std::string more;  // host options besides the answer
    std::string answer;
    int code;
    std::size_t messages;  // request frames the host took
    std::size_t naks;      // NAKs the host got for its answer
  };
  const std::string longAnswer(600, 'A');
  const Case cases[] = {
      {"one host NAK: the frame is sent again", R"(, "nak": 1)", "OK", 0, 2, 0},
      {"NAK storm: three resends, then failure", R"(, "nak": 50)", "OK", -1020, 4, 0},
      {"bad LRC three times: accepted on the fourth", R"(, "bad_lrc": 3)", "OK", 0, 1, 3},
      {"bad LRC four times: four NAKs and failure", R"(, "bad_lrc": 4)", "OK", -1020, 1, 4},
      {"an answer over 500 bytes is refused, not cut", "", longAnswer, -1020, 1, 1},
      {"500 bytes fit", "", std::string(500, 'B'), 0, 1, 0},
      {"the host drops the call", R"(, "drop": true)", "OK", -1020, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartHost(Answering(c.answer, c.more));
    const TResult r = Exchange(Request());
    EXPECT_EQ(r.Code, c.code);
    EXPECT_TRUE(r.Sent);
    EXPECT_EQ(r.Response, c.code == 0 ? c.answer + testing::kEtx : "");
    EXPECT_EQ(Messages().size(), c.messages);
    EXPECT_EQ(CountWhenAt("nak", c.naks), c.naks);
    EXPECT_EQ(CountWhenAt("ack", c.code == 0 ? 1 : 0), c.code == 0 ? 1u : 0u);
  }
}

TEST_F(ExchangeEngineTest, AHeldLineServesTheNextExchangeAndClosesAfterTheHoldTime) {
  Settings({.HoldLineTime = 1});
  // Two answers of their own: the same answer again on the line is a repeat.
  StartHost(R"({"queue": ["OK 1", "OK 2"]})");
  ASSERT_EQ(Exchange(Request()).Code, 0);
  // The hold time starts when the link has ended the second exchange, which
  // may be before Exchange returns here: certainly not before it is called.
  const auto beforeLast = MonotonicNow();
  ASSERT_EQ(Exchange(Request()).Code, 0);
  EXPECT_EQ(modem_->Dials().size(), 1u);
  EXPECT_EQ(Messages().size(), 2u);

  ASSERT_TRUE(modem_->WaitFor({"eot", ""}, std::chrono::seconds(10)));
  EXPECT_GE(MonotonicNow() - beforeLast, std::chrono::seconds(1));
  EXPECT_TRUE(modem_->WaitFor({"hangup", "local"}));
  EXPECT_TRUE(LogHolds("SENDING EOT..."));
  EXPECT_TRUE(LogHolds("DROPPED LINE..."));
}

TEST_F(ExchangeEngineTest, DropLineFromAnotherThreadHangsUpAndTheNextExchangeDials) {
  Settings({.HoldLineTime = 600});
  Start(std::string("\"") + kPrimary + "\": [" + HostCall(Answering("OK")) + "]");
  ASSERT_EQ(Exchange(Request()).Code, 0);
  ASSERT_EQ(Count("eot"), 0u);

  bool dropped = false;
  std::thread other([&] { dropped = engine_->DropLine(); });
  other.join();
  EXPECT_TRUE(dropped);
  EXPECT_TRUE(modem_->WaitFor({"eot", ""}));
  EXPECT_TRUE(modem_->WaitFor({"hangup", "local"}));

  EXPECT_EQ(Exchange(Request()).Code, 0);
  EXPECT_EQ(modem_->Dials().size(), 2u);
}

TEST_F(ExchangeEngineTest, ALinkThatDoesNotRunAnswersAtOnce) {
  StartHost(Answering("OK"));
  engine_->StopCommThread();
  EXPECT_FALSE(engine_->IsRunning());
  const TResult stopped = Exchange(Request());
  EXPECT_EQ(stopped.Code, -1030);
  EXPECT_FALSE(stopped.Sent);

  VskComm neverStarted(KdrComLink());
  CMsgAgent agent("*02", 3, 30000, neverStarted);
  std::array<char, CMsgAgent::kMessageSize> buffer{};
  buffer[0] = 'x';
  EXPECT_EQ(agent.SendAndWait(buffer), -1030);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_TRUE(modem_->Dials().empty());

  // Started again, it works.
  ASSERT_TRUE(engine_->StartCommThread());
  EXPECT_EQ(Exchange(Request()).Code, 0);
}

TEST_F(ExchangeEngineTest, ASilentHostNeverKeepsTheCallerPastItsBound) {
  // Every window short but the frame's: the link thread would wait for the
  // answer far longer than the caller's bound.
  // Short enough that the caller's bound stays well inside the frame's 30 s,
  // long enough that the call comes up and the request goes out on a busy
  // machine.
  ::setenv(kLinkWindowsVariable, "carrier=4000,enq=2000,deadline=3000,overhead=2000", 1);
  Settings({.DialAttempts = 1});
  StartHost(Answering("OK", R"(, "silent": true)"));
  const auto bound = engine_->Windows().Deadline + DiallingBudget(engine_->Windows(), 1);
  const auto start = MonotonicNow();
  const TResult r = Exchange(Request());
  EXPECT_EQ(r.Code, -1020);
  EXPECT_TRUE(r.Sent);
  EXPECT_LT(MonotonicNow() - start, bound + std::chrono::seconds(2));
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(ExchangeEngineTest, AnExchangeWhoseDeadlinePassedWhileQueuedGetsATimeOutWithNothingSent) {
  ::setenv(kLinkWindowsVariable, testing::kShortDeadlineWindows, 1);
  StartHost(Answering("SLOW", R"(, "slow": 1.5)"));
  TResult first;
  std::thread caller([&] { first = Exchange(Request()); });
  ASSERT_TRUE(modem_->WaitFor({"message", Hex(Request())}));
  const TResult second = Exchange(Request("000200"));
  caller.join();
  EXPECT_EQ(first.Code, 0);
  EXPECT_EQ(second.Code, -1020);
  EXPECT_FALSE(second.Sent);
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(ExchangeEngineTest, AnECheckIsAnsweredByItsKindAndLoggedWithoutItsCheckData) {
  StartHost(R"({"answers": {"7": "HEADER0000000000CHECK OK"}})");
  ECheckVerTranReq check("P", false, "T123456789A987654321C", "1042", "25.00", "25.00", "D", "DL99887766", "OR",
                         "LOC01");
  std::array<char, CRequest::kMessageSize> message{};
  std::int32_t length = 0;
  ASSERT_EQ(check.GetMessage(message, length), 0);
  const TResult r = Exchange(std::string(message.data(), static_cast<std::size_t>(length)));
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Response, std::string("HEADER0000000000CHECK OK") + testing::kEtx);
  const std::string log = TrafficLog();
  EXPECT_TRUE(Holds(log, "<XMT>(016)\x02LOC01:SPKT:7...")) << log;
  for (const char* secret : {"123456789", "987654321", "DL99887766", "1042"}) EXPECT_FALSE(Holds(log, secret)) << secret;
}

}  // namespace
}  // namespace quorlen
