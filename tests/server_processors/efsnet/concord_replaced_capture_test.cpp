// A completion that replaces an earlier one never leaves the authorisation
// uncaptured: the real QorlnSrv and the simulated EFSNet service. A
// pre-authorisation of 27.00 is completed for 27.00, then completed again for
// an amount the service declines: the earlier settlement is voided, the new
// one declined, and the earlier one made again; told declined, with what
// stands. Where the earlier one cannot be made again, or the new one's
// outcome is unknown, or the server is killed at any instant from the void
// on, the clerk's answer and an audit warning (card masked) say the
// pre-authorisation may have no capture. Whatever happens, the service's
// standing captures equal the rows'.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/store/qv_database.h"
#include "platform/event_log.h"
#include "platform/system_root.h"
#include "platform/test_stop_point.h"
#include "server/processors/base/replaced_capture.h"
#include "tests/server_processors/efsnet/concord_server_fixture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using testing::ConcordServerTest;
using testing::EfsNetService;
using testing::kStore1;
using testing::RecordedCall;

// The service declines the second completion's amount (its cents "51"), and
// a reversal of it.
constexpr const char* kDeclined = "25.51";

struct TReplaceCase {
  const char* name;
  const char* script;       // the service's
  const char* again;        // the second completion's amount
  const char* stopAt;       // the server killed at this step of the second completion (nullptr: not killed)
  int pass;                 // at its pass (1: the void's call, 2: the new settlement's, 3: the earlier made again)
  const char* sent;         // the service's methods the second completion called
  TReplacedCapture told;    // what the clerk is told stands
  std::int64_t stands;      // cents the service holds captured at the end
};

void PrintTo(const TReplaceCase& c, std::ostream* out) { *out << c.name; }

using R = TReplacedCapture;
constexpr const char* kSimulated = R"({"simulate": true})";

const TReplaceCase kReplaceCases[] = {
    {"DeclinedTheEarlierMadeAgain", kSimulated, kDeclined, nullptr, 0,
     "VoidTransaction,CreditCardSettle,CreditCardSettle", R::Restored, 2700},
    {"DeclinedTheEarlierDeclinedToo", R"({"simulate": true, "decline_nth": {"CreditCardSettle": [3]}})", kDeclined,
     nullptr, 0, "VoidTransaction,CreditCardSettle,CreditCardSettle", R::NotRestored, 0},
    // Done by the service, never answered: its reversal taken, the earlier made again.
    {"NewOneOfUnknownOutcomeTakenBack",
     R"({"simulate": true, "stall_nth": {"CreditCardSettle": [2]}, "stall_seconds": 40})", "25.00", nullptr, 0,
     "VoidTransaction,CreditCardSettle,TimeOutReversal,CreditCardSettle", R::Restored, 2700},
    // Its reversal declined: the new one may stand, nothing is made again.
    {"NewOneOfUnknownOutcomeNotTakenBack",
     R"({"simulate": true, "stall_nth": {"CreditCardSettle": [2]}, "stall_seconds": 40,)"
     R"( "decline_nth": {"TimeOutReversal": [1]}})",
     kDeclined, nullptr, 0, "VoidTransaction,CreditCardSettle,TimeOutReversal", R::NewUnknown, 0},
    // The void done by the service and never answered: the earlier one is not said to stand.
    {"VoidOfUnknownOutcome", R"({"simulate": true, "stall_nth": {"VoidTransaction": [1]}, "stall_seconds": 40})",
     kDeclined, nullptr, 0, "VoidTransaction", R::VoidUnknown, 0},
    {"KilledOnceTheVoidIsStored", kSimulated, kDeclined, kStepRowStored, 1, "VoidTransaction", R::CutByEnd, 0},
    {"KilledOnceTheDeclineIsStored", kSimulated, kDeclined, kStepRowStored, 2, "VoidTransaction,CreditCardSettle",
     R::CutByEnd, 0},
    {"KilledWithTheEarlierMadeAgainInHand", kSimulated, kDeclined, kStepHostAnswered, 3,
     "VoidTransaction,CreditCardSettle,CreditCardSettle,TimeOutReversal", R::CutByEnd, 0},
    {"KilledOnceTheEarlierMadeAgainIsStored", kSimulated, kDeclined, kStepRowStored, 3,
     "VoidTransaction,CreditCardSettle,CreditCardSettle", R::CutByEnd, 2700},
};

std::int64_t CentsOf(const std::string& dollars) {
  std::int64_t cents = 0;
  return ParseAmountToCents(Trim(dollars), cents) ? cents : -1;
}

class ConcordReplacedCaptureTest : public ConcordServerTest, public ::testing::WithParamInterface<TReplaceCase> {
 protected:
  // The service's settlements that stand (approved, neither voided nor
  // reversed), by id: their cents.
  static std::map<std::string, std::int64_t> HostCaptures(const std::vector<RecordedCall>& calls) {
    std::map<std::string, std::int64_t> standing;
    std::map<std::string, std::string> byReference;
    for (const RecordedCall& call : calls) {
      if (call.result != "00") continue;
      if (call.method == "CreditCardSettle") {
        standing[call.transaction] = CentsOf(Param(call, "TransactionAmount"));
        byReference[Param(call, "ReferenceNumber")] = call.transaction;
      } else if (call.method == "VoidTransaction") {
        standing.erase(Param(call, "TransactionID"));
      } else if (call.method == "TimeOutReversal") {
        standing.erase(byReference[Param(call, "ReferenceNumber")]);
      }
    }
    return standing;
  }

  // The same by the rows: approved settlements no approved void names.
  std::map<std::string, std::int64_t> RowCaptures() {
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    database.ExecWaiting("select trim(HOSTTRANSID), AMT from QVTRANSACTION where QVPROCESSOR = 2 and RESULTCODE = '00'"
                         " and trim(TRANTYPE) = ? and trim(HOSTTRANSID) not in (select trim(ORIGHOSTTRANSID) from"
                         " QVTRANSACTION where QVPROCESSOR = 2 and RESULTCODE = '00' and trim(TRANTYPE) = ?)",
                         {TQVDatabase::TranTypeCode("CreditCardSettle"), TQVDatabase::TranTypeCode("Void")});
    std::map<std::string, std::int64_t> standing;
    while (database.Next()) standing[database.Column(1).AsString()] = database.Column(2).AsInteger();
    return standing;
  }

  // The audit warnings that the pre-authorisation may have no capture; none shows the card.
  int Warnings() {
    int count = 0;
    for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log"))) {
      for (const std::string& text : entry.strings) {
        EXPECT_EQ(text.find(testing::kCard), std::string::npos) << text;
        if (text.find("may have no capture") != std::string::npos) ++count;
      }
    }
    return count;
  }

  std::string Till(const std::string& name, const std::string& line) {
    WriteRequest(kStore1 + name + ".req", line + "\r\n");
    return Answer(kStore1 + name + ".ans");
  }

  // The server stopped at the case's step, at its pass, then killed.
  void KillAtThePass(const TReplaceCase& c) {
    for (int pass = 1; pass <= c.pass; ++pass) {
      ASSERT_TRUE(Eventually([] { return testing::StoppedAtItsPoint("QorlnSrv"); }, testing::Stretched(60s)))
          << Log();
      if (pass == c.pass) break;
      testing::AskToStopAt("QorlnSrv", c.stopAt);
      ASSERT_EQ(::kill(server_, SIGCONT), 0);
    }
    ASSERT_EQ(::kill(server_, SIGKILL), 0);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
  }
};

TEST_P(ConcordReplacedCaptureTest, TheAuthorisationIsNeverLeftUncapturedUnsaid) {
  const TReplaceCase& c = GetParam();
  EfsNetService service(root_.File("efsnet"), c.script);
  ASSERT_NE(service.Port(), 0);
  Install(service);
  const std::string card = std::string(",") + testing::kCard + ",2712,";
  const std::string authorised = Till("AUTH", "C6,CL,R1" + card + "27.00");
  ASSERT_TRUE(authorised.starts_with("\"Y")) << authorised << Log();
  const std::string code = authorised.substr(2, authorised.find('"', 2) - 2);
  ASSERT_TRUE(Till("FIRST", "C5,CL,R1" + card + "27.00," + code).starts_with("\"Y")) << Log();
  const std::size_t before = service.Calls().size();
  if (c.stopAt != nullptr) testing::AskToStopAt("QorlnSrv", c.stopAt);
  WriteRequest(kStore1 + "AGAIN.req", "C5,CL,R1" + card + c.again + "," + code + "\r\n");
  if (c.stopAt != nullptr) {
    ASSERT_NO_FATAL_FAILURE(KillAtThePass(c));
    LaunchServer();
  }
  const std::string answer = Answer(kStore1 + "AGAIN.ans");
  EXPECT_TRUE(answer.starts_with("\"N")) << answer << Log();
  EXPECT_NE(answer.find(ReplacedCaptureText(c.told, "27.00")), std::string::npos) << answer << Log();
  if (c.stopAt != nullptr) {
    EXPECT_NE(answer.find("OUTCOME UNKNOWN"), std::string::npos) << answer;
  }
  // The start's reversal of what the kill cut goes beside the answer.
  std::string sent;
  std::vector<RecordedCall> calls;
  const bool allSent = Eventually([&] {
    calls = service.Calls();
    sent.clear();
    for (std::size_t i = before; i < calls.size(); ++i) sent += (sent.empty() ? "" : ",") + calls[i].method;
    // A call is recorded as it comes, its result once the service did it.
    return sent == c.sent && (calls.empty() || !calls.back().result.empty());
  });
  EXPECT_TRUE(allSent) << sent << Log();
  bool warned = false;
  for (const TReplacedCaptureWords& words : ReplacedCaptureWords()) {
    if (words.Outcome == c.told) warned = words.Warned;
  }
  EXPECT_EQ(Warnings(), warned ? 1 : 0) << Log();
  const std::map<std::string, std::int64_t> host = HostCaptures(calls);
  std::int64_t stands = 0;
  for (const auto& [id, cents] : host) stands += cents;
  EXPECT_EQ(stands, c.stands);
  EXPECT_LE(host.size(), 1u);
  // A void of unknown outcome leaves its row saying so, for the owner to
  // settle from the processor's statement; every other end leaves the rows
  // as the service holds them.
  if (c.told != R::VoidUnknown) {
    EXPECT_EQ(RowCaptures(), host) << Log();
  }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ConcordReplacedCaptureTest, ::testing::ValuesIn(kReplaceCases),
                         [](const ::testing::TestParamInfo<TReplaceCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorlen
