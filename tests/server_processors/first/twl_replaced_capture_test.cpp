// A completion that replaces an earlier one never leaves the pre-authorisation
// uncaptured: the real QorlnSrv and KdrCom against the first processor's
// simulated host, over IP and over the modem. A pre-authorisation of 27.00 is
// completed for 27.00, then completed again for 25.00, which the host
// declines: the earlier completion is voided, the new one declined, and the
// earlier one completed again; told declined, with what stands. Where the
// earlier one cannot be completed again, or the server is killed once KdrCom
// stored the void, the decline or the earlier one made again, the clerk's
// answer and an audit warning (card masked) say the pre-authorisation may
// have no capture. The host got no request without its row. A voice
// authorisation forced twice is held to the same.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "platform/event_log.h"
#include "platform/test_stop_point.h"
#include "server/processors/base/replaced_capture.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using R = TReplacedCapture;

constexpr const char* kCard = "5454545454545454";

struct TReplaceCase {
  const char* name;
  const char* declined;  // the completions the host declines, counted from 1 ("[2]")
  int killedAt;          // KdrCom's stored row of the second completion after which the server is killed (0: none)
  int sent;              // host requests of the second completion
  R told;                // what the clerk is told stands
  const char* stands;    // cents of the completion the rows keep standing ("" for none)
  const char* more = "";  // further host options; with them, over IP alone
  bool voice = false;     // a voice authorisation forced, then forced again, in place of the pre-authorisation
};

const TReplaceCase kReplaceCases[] = {
    {"DeclinedTheEarlierMadeAgain", "[2]", 0, 3, R::Restored, "2700"},
    {"DeclinedTheEarlierDeclinedToo", "[2, 3]", 0, 3, R::NotRestored, ""},
    // The host never answers the void (nor acts on it): the earlier one is not said to stand.
    {"VoidOfUnknownOutcome", "[2]", 0, 1, R::VoidUnknown, "2700", R"(, "silent": ["void"])"},
    {"KilledOnceTheVoidIsStored", "[2]", 1, 1, R::CutByEnd, ""},
    {"KilledOnceTheDeclineIsStored", "[2]", 2, 2, R::CutByEnd, ""},
    {"KilledOnceTheEarlierMadeAgainIsStored", "[2]", 3, 3, R::CutByEnd, "2700"},
    {"VoiceForceDeclinedTheEarlierMadeAgain", "[2]", 0, 3, R::Restored, "2700", "", true},
    {"VoiceForceDeclinedTheEarlierDeclinedToo", "[2, 3]", 0, 3, R::NotRestored, "", "", true},
};

struct TReplaceRun {
  const TReplaceCase* c;
  bool ip;
};

void PrintTo(const TReplaceRun& run, std::ostream* out) { *out << run.c->name << (run.ip ? " Ip" : " Modem"); }

std::vector<TReplaceRun> Runs() {
  std::vector<TReplaceRun> runs;
  for (const TReplaceCase& c : kReplaceCases) {
    runs.push_back({&c, true});
    if (std::string(c.more).empty()) runs.push_back({&c, false});
  }
  return runs;
}

class TWLReplacedCaptureTest : public TWLServerTest, public ::testing::WithParamInterface<TReplaceRun> {
 protected:
  void SetUp() override {
    TWLServerTest::SetUp();
    const std::string options =
        std::string(R"({"approve": true, "fresh_approvals": true, "decline_completions": )") + GetParam().c->declined +
        GetParam().c->more + R"(, "state": ")" + root_.File("host-state.json") + "\"}";
    if (GetParam().ip) {
      host_ = std::make_unique<testing::TarnwellIpHost>(root_.File("ip-host"), options);
      UseIpHost(host_->Port());
      // A request the host never answers is given up soon.
      merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "2000");
    }
    InstallCalls({options});
  }

  // The completions the host holds in its open batch, not voided: their cents, in its order.
  std::string HostCompletions() {
    std::string state;
    (void)ReadWholeFile(root_.File("host-state.json"), state);
    static const std::regex item(R"re("kind": "(?:completion|force)", "amount": (\d+), "booked": \d+, "voided": (true|false))re");
    std::string standing;
    for (auto at = std::sregex_iterator(state.begin(), state.end(), item); at != std::sregex_iterator(); ++at) {
      if ((*at)[2] == "false") standing += (*at)[1];
    }
    return standing;
  }

  std::size_t HostRequests() const {
    return host_ ? host_->Details("message").size() : modem_->Details("message").size();
  }

  // The audit warnings that the pre-authorisation may have no capture; none shows the card.
  int Warnings() {
    int count = 0;
    for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log"))) {
      for (const std::string& text : entry.strings) {
        EXPECT_EQ(text.find(kCard), std::string::npos) << text;
        if (text.find("may have no capture") != std::string::npos) ++count;
      }
    }
    return count;
  }

  // The server killed once KdrCom stored the case's row, KdrCom then let go on.
  void KillOnceStored(int rows) {
    for (int row = 1; row <= rows; ++row) {
      ASSERT_TRUE(Eventually([] { return testing::StoppedAtItsPoint("KdrCom"); }, testing::Stretched(60s))) << Log();
      if (row == rows) break;
      testing::AskToStopAt("KdrCom", kStepRowStored);
      for (const pid_t kdrcom : testing::ProgramsOfThisRoot("KdrCom")) ::kill(kdrcom, SIGCONT);
    }
    ASSERT_EQ(::kill(server_, SIGKILL), 0);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
    for (const pid_t kdrcom : testing::ProgramsOfThisRoot("KdrCom")) ::kill(kdrcom, SIGCONT);
  }

  std::unique_ptr<testing::TarnwellIpHost> host_;
};

TEST_P(TWLReplacedCaptureTest, ThePreAuthorisationIsNeverLeftUncapturedUnsaid) {
  const TReplaceCase& c = *GetParam().c;
  const std::string card = std::string(",") + kCard + ",3012,";
  std::string code = "VC4901";
  if (!c.voice) {
    const std::string authorised = SendRequest("AUTH", "C6,CLERK1,4901" + card + "27.00");
    ASSERT_TRUE(authorised.starts_with("\"Y")) << authorised << Log();
    code = Trim(authorised.substr(2, authorised.find('"', 2) - 2));
  }
  ASSERT_TRUE(SendRequest("FIRST", "C5,CLERK1,4901" + card + "27.00," + code).starts_with("\"Y")) << Log();
  const std::size_t before = HostRequests();
  const std::string again = "C5,CLERK1,4901" + card + "25.00," + code;
  std::string answer;
  if (c.killedAt == 0) {
    answer = SendRequest("AGAIN", again);
  } else {
    testing::AskToStopAt("KdrCom", kStepRowStored);
    WriteRequest(kMerchant + "AGAIN.req", again + "\r\n");
    ASSERT_NO_FATAL_FAILURE(KillOnceStored(c.killedAt));
    LaunchServer();
    answer = Answer(kMerchant + "AGAIN.ans");
    EXPECT_NE(answer.find("OUTCOME UNKNOWN"), std::string::npos) << answer << Log();
  }
  EXPECT_TRUE(answer.starts_with("\"N")) << answer << Log();
  EXPECT_NE(answer.find(ReplacedCaptureText(c.told, "27.00")), std::string::npos) << answer << Log();
  EXPECT_EQ(HostRequests(), before + static_cast<std::size_t>(c.sent)) << Log();
  bool warned = false;
  for (const TReplacedCaptureWords& words : ReplacedCaptureWords()) {
    if (words.Outcome == c.told) warned = words.Warned;
  }
  EXPECT_EQ(Warnings(), warned ? 1 : 0) << Log();
  // Every request the host got has its row; the completions that stand by
  // the rows (approved, their item not voided since).
  ASSERT_TRUE(Eventually([&] { return Rows("QVID").size() == HostRequests(); })) << Log();
  const std::vector<std::string> standing = Rows(
      "case when TRANTYPE in (3, 12) and RESULTCODE = '000' and ITEMNO not in (select ITEMNO from QVTRANSACTION v where"
      " v.TRANTYPE = 6 and v.RESULTCODE = '000' and v.QVID > QVTRANSACTION.QVID) then AMT else '' end");
  std::string stands;
  for (const std::string& cents : standing) stands += cents;
  EXPECT_EQ(stands, c.stands) << Log();
  EXPECT_EQ(HostCompletions(), stands) << root_.Read("host-state.json");
}

INSTANTIATE_TEST_SUITE_P(Links, TWLReplacedCaptureTest, ::testing::ValuesIn(Runs()),
                         [](const ::testing::TestParamInfo<TReplaceRun>& info) {
                           return std::string(info.param.c->name) + (info.param.ip ? "Ip" : "Modem");
                         });

}  // namespace
}  // namespace quorlen
