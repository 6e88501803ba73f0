// KdrCom ended, as a crash ends it, at each step of a sale over IP/SSL: the
// next sale goes through a KdrCom started again, the cut sale is stored once
// (as its row, or as a row of unknown outcome that is then reversed at the
// host, once) or, cut before its first byte went, is "not sent" with no row
// and nothing at the host; nothing is sent to the host twice, and the host's
// record of charges and reversals agrees with the rows line for line.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/store/call_journal.h"
#include "common/store/qv_database.h"
#include "common/store/transaction_chain.h"
#include "platform/test_stop_point.h"
#include "platform/system_root.h"
#include "tests/support/held_database_lock.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

using testing::TKillStep;

// What the cut sale comes to: its approval, a reversed unknown outcome, or
// not sent (no row, nothing at the host).
enum class TCut { Approved, Reversed, NotSent };

struct TKillCase {
  const char* name;
  TKillStep step;
  // The host's seconds before each answer: time to end KdrCom or hold the lock first.
  const char* slow;
  TCut cut;
};

void PrintTo(const TKillCase& c, std::ostream* os) { *os << c.name; }

const TKillCase kKillCases[] = {
    {"Idle", TKillStep::Idle, "0", TCut::Approved},
    {"BeforeTheJournal", TKillStep::BeforeTheJournal, "0", TCut::NotSent},
    {"BeforeTheFirstByte", TKillStep::BeforeTheFirstByte, "0", TCut::NotSent},
    {"BeforeTheAnswer", TKillStep::BeforeTheAnswer, "2", TCut::Reversed},
    {"AfterTheAnswer", TKillStep::AfterTheAnswer, "0", TCut::Reversed},
    {"InTheBusyWait", TKillStep::InTheBusyWait, "1", TCut::Approved},
    {"AfterTheRow", TKillStep::AfterTheRow, "0", TCut::Approved},
};

bool IsReversal(const std::string& message) {
  const std::string code = HostCodeOf(message);
  return code == "003031" || code == "173031";
}

// The rows waiting in one of KdrCom's folders (its spool, its journal, its quarantine).
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> rows;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(MapPath(folder), error)) {
    if (entry.path().extension() == ".row") rows.push_back(entry.path().filename());
  }
  return rows;
}

class TWLKillStepTest : public TWLServerTest, public ::testing::WithParamInterface<TKillCase> {};

TEST_P(TWLKillStepTest, TheCutSaleIsStoredOnceAndTheHostAgreesWithTheRows) {
  const TKillCase& c = GetParam();
  testing::TarnwellIpHost host(root_.File("ip-host"), std::string(R"({"approve": true, "slow": )") + c.slow + "}");
  InstallIp(host);
  testing::KillAtStep(
      "KdrCom", c.step,
      {[&] {
         WriteRequest(kMerchant + "CUT.QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + kCutSaleFields +
                                                 "</TRANSACTION></QVTRANSACTION>");
       },
       [&] { return !host.Details("message").empty(); },
       [&] { return FileExists(root_.File(kMerchant + "CUT.QVA")); },
       [] { return FilesIn("C:\\TWL\\Spool").size() == 1; }, MapPath("C:\\Quorlen\\History\\tran.qdb")});
  // The point of sale hears of the approval it was given; an unknown outcome
  // is no approval, and a sale that never went is told so.
  const bool approved = c.cut == TCut::Approved;
  const std::string cut = Answer(kMerchant + "CUT.QVA");
  EXPECT_NE(cut.find(approved ? "<RESULT_SUCCESS>T</RESULT_SUCCESS>" : "<RESULT_SUCCESS>F</RESULT_SUCCESS>"),
            std::string::npos)
      << cut;
  if (c.cut == TCut::NotSent) {
    EXPECT_TRUE(HasWords(cut, kNotSentNote)) << cut;
    EXPECT_FALSE(HasWords(cut, kOutcomeUnknownNote)) << cut;
  }
  const std::string next = Send("NEXT", kNextSaleFields);
  EXPECT_NE(next.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << next << Log();
  EXPECT_NE(Log().find("KdrCom has ended; it is started again"), std::string::npos);
  // The reversal goes beside the request loop once KdrCom is up again.
  if (c.cut == TCut::Reversed) {
    EXPECT_TRUE(Eventually([&] { return Rows("DESCRIPTION").at(0) == EndedCallDescription(ReversedNote()); },
                           std::chrono::seconds(60)))
        << Log();
  }

  // The host's record, line for line: the cut sale, its reversal when its
  // outcome was not known, the next sale; each sent once.
  const std::vector<std::string> messages = host.Details("message");
  std::vector<std::string> charges;
  std::size_t reversals = 0;
  for (const std::string& hex : messages) {
    const std::string message = FromHex(hex);
    if (IsReversal(message)) {
      ++reversals;
      EXPECT_NE(message.find(kFS + std::string("1050") + kFS), std::string::npos) << message;
      // ZIP given: the reversal of a sale that carried one.
      EXPECT_EQ(HostCodeOf(message), "173031");
    } else {
      charges.push_back(message.find("1050") != std::string::npos ? "1050" : "1250");
    }
  }
  const std::vector<std::string> sent = c.cut == TCut::NotSent ? std::vector<std::string>{"1250"}
                                                                : std::vector<std::string>{"1050", "1250"};
  EXPECT_EQ(charges, sent) << Log();
  EXPECT_EQ(reversals, c.cut == TCut::Reversed ? 1u : 0u) << Log();
  std::vector<std::string> rows{"000/1250"};
  if (c.cut != TCut::NotSent) rows.insert(rows.begin(), approved ? "000/1050" : "UNK/1050");
  EXPECT_EQ(Rows("RESULTCODE || '/' || AMT"), rows);
  EXPECT_TRUE(FilesIn("C:\\TWL\\Spool").empty());
  EXPECT_TRUE(FilesIn("C:\\TWL\\Journal").empty());
  EXPECT_EQ(Log().find("4111111111111111"), std::string::npos);
}

// The machine loses the server and KdrCom together (a power cut) while the
// host has the sale: the KdrCom the next start makes resolves its journal
// before its first call, and the server then reverses the sale at the host,
// once, beside the new sales.
TEST_F(TWLServerTest, ASaleCutByTheEndOfServerAndKdrComIsReversedWhenTheServerStartsAgain) {
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"approve": true, "slow": 2})");
  InstallIp(host);
  WriteRequest(kMerchant + "CUT.QVR",
               "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + kCutSaleFields + "</TRANSACTION></QVTRANSACTION>");
  ASSERT_TRUE(Eventually([&] { return !host.Details("message").empty(); }, std::chrono::seconds(60))) << Log();
  testing::KillProgramsOfThisRoot("KdrCom");
  testing::KillProgramsOfThisRoot("QorlnSrv");
  (void)testing::WaitExit(server_);
  server_ = -1;
  LaunchServer();
  EXPECT_NE(Send("NEXT", kNextSaleFields).find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << Log();
  ASSERT_TRUE(Eventually([&] { return Rows("DESCRIPTION").at(0) == EndedCallDescription(ReversedNote()); },
                         std::chrono::seconds(60)))
      << Log();
  std::vector<std::string> codes;
  for (const std::string& hex : host.Details("message")) codes.push_back(HostCodeOf(FromHex(hex)));
  ASSERT_EQ(codes.size(), 3u) << Log();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "173031"), 1) << Log();
  EXPECT_EQ(Rows("RESULTCODE || '/' || AMT"), (std::vector<std::string>{"UNK/1050", "000/1250"}));
  // Resolved by KdrCom at its start, reversed as a success: the reversal beside
  // the request loop is in the log once the loop's thread has written out its line.
  EXPECT_TRUE(Eventually([&] {
    return Log().find("ReverseDueCalls- the sale of unknown outcome in row") != std::string::npos;
  })) << Log();
  const std::string log = Log();
  EXPECT_EQ(log.find("TConnectionManager: OUTCOME UNKNOWN"), std::string::npos) << log;
  EXPECT_NE(log.find("ReverseDueCalls- the sale of unknown outcome in row"), std::string::npos) << log;
  EXPECT_EQ(log.find("ERROR: ReverseDueCalls- the sale of unknown outcome"), std::string::npos) << log;
}

// The same cut, the key service silent when the programs start again: for
// longer than a link program's wait for the key (its journal entry is whole,
// kept and read once the key comes, never set aside as damaged, so the
// server never takes the sale for one that never began), and longer than
// the server's start waits for KdrCom (its objects are made on a start's own
// thread, not left out until a restart). While the service is silent the
// trace says what the server waits for: KdrCom, and KdrCom the key service.
// The sale reaches the host once and is reversed, once; the next card sale
// is taken.
class TWLKeySilenceTest : public TWLServerTest, public ::testing::WithParamInterface<int> {};

TEST_P(TWLKeySilenceTest, ASaleCutByTheEndOfServerAndKdrComGoesOnce) {
  const int silence = GetParam();
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"approve": true, "slow": 2})");
  InstallIp(host);
  WriteRequest(kMerchant + "CUT.QVR",
               "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + kCutSaleFields + "</TRANSACTION></QVTRANSACTION>");
  ASSERT_TRUE(Eventually([&] { return !host.Details("message").empty(); }, std::chrono::seconds(60))) << Log();
  testing::KillProgramsOfThisRoot("KdrCom");
  testing::KillProgramsOfThisRoot("QorlnSrv");
  (void)testing::WaitExit(server_);
  server_ = -1;
  ASSERT_EQ(::kill(keyService_, SIGSTOP), 0);
  LaunchServer(false);
  std::this_thread::sleep_for(std::chrono::seconds(silence));
  const std::string silent = Log();
  ASSERT_EQ(::kill(keyService_, SIGCONT), 0);
  for (const char* said : {"TConnectionManager- waiting for KdrCom to start",
                           "TConnectionManager- KdrCom's start waits: KdrCom is waiting for the key service",
                           "Key service- waiting for the key service"}) {
    EXPECT_NE(silent.find(said), std::string::npos) << said << "\n" << silent;
  }
  const std::string next = Send("NEXT", kNextSaleFields);
  EXPECT_NE(next.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << next << Log();
  EXPECT_TRUE(Eventually([&] { return Rows("DESCRIPTION").at(0) == EndedCallDescription(ReversedNote()); },
                         std::chrono::seconds(120)))
      << Log();
  std::vector<std::string> codes;
  std::size_t cutCharges = 0;
  for (const std::string& hex : host.Details("message")) {
    const std::string message = FromHex(hex);
    codes.push_back(HostCodeOf(message));
    if (!IsReversal(message) && message.find("1050") != std::string::npos) ++cutCharges;
  }
  EXPECT_EQ(cutCharges, 1u) << Log();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "173031"), 1) << Log();
  EXPECT_EQ(Rows("RESULTCODE || '/' || AMT"), (std::vector<std::string>{"UNK/1050", "000/1250"})) << Log();
  EXPECT_EQ(Log().find("is set aside in"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("it is taken again"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("set aside as damaged"), std::string::npos) << Log();
  EXPECT_TRUE(FilesIn("C:\\TWL\\Quarantine").empty()) << Log();
}

// A return by reference cut, with the server and KdrCom ended together (a
// power cut, the server first), at each step of its call: whatever the step,
// the return keeps its sale from its first row on, so a second full return
// of the sale after the restart is refused unsent, and the host refunds the
// sale once at most. A return that never went leaves the sale to refund.
struct TReturnKillCase {
  const char* name;
  const char* point;  // KdrCom's stop point; null: the host holds the return unanswered
  bool went;          // the host had the cut return
  // The return's row waits in KdrCom's spool (the database held locked
  // while the host answers) when the programs end; with `kill` false they
  // run on, the lock let go, and the next return comes before KdrCom's next call.
  bool spooled = false;
  bool kill = true;
};

void PrintTo(const TReturnKillCase& c, std::ostream* os) { *os << c.name; }

const TReturnKillCase kReturnKillCases[] = {
    {"BeforeTheJournal", kStepBeforeJournal, false},
    {"BeforeTheFirstByte", kStepBeforeFirstByte, false},
    {"BeforeTheAnswer", nullptr, true},
    {"AfterTheAnswer", kStepHostAnswered, true},
    {"AfterTheRow", kStepRowStored, true},
    {"InTheBusyWait", nullptr, true, true},
    {"SpooledWhileTheServerRuns", nullptr, true, true, false},
};

class TWLReturnKillTest : public TWLServerTest, public ::testing::WithParamInterface<TReturnKillCase> {};

std::string ReturnOf(const std::string& receipt, const std::string& sale) {
  return "<TRANSACTIONTYPE>QV_RETURN</TRANSACTIONTYPE><ACCOUNT>5454545454545454</ACCOUNT><EXPIRATION>2712"
         "</EXPIRATION><AMOUNT>49.00</AMOUNT><RECEIPT>" + receipt + "</RECEIPT>" + sale;
}

TEST_P(TWLReturnKillTest, AReturnCutWithTheServerLeavesItsSaleRefundedOnceAtMost) {
  const TReturnKillCase& c = GetParam();
  // The host answers the sale; a held return waits until the test opens the gate.
  root_.Write("ip-host-gate", c.point == nullptr ? "1\n" : "1000\n");
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"approve": true, "fresh_approvals": true, "slow": 120,)"
                                                      R"( "gate": ")" + root_.File("ip-host-gate") + R"("})");
  InstallIp(host);
  const std::string saleAnswer = Send("SALE", "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>5454545454545454"
                                              "</ACCOUNT><EXPIRATION>2712</EXPIRATION><AMOUNT>49.00</AMOUNT>"
                                              "<RECEIPT>R1</RECEIPT>");
  ASSERT_NE(saleAnswer.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << saleAnswer << Log();
  const std::string sale = "<BATCHNO>" + Trim(Stored("BATCHNO")) + "</BATCHNO><ITEMNO>" + Trim(Stored("ITEMNO")) +
                           "</ITEMNO>";
  const std::string saleKey = RefundedSaleKey(Stored("ITEMNO"), Stored("BATCHNO"));
  if (c.point != nullptr) testing::AskToStopAt("KdrCom", c.point);
  WriteRequest(kMerchant + "RET1.QVR",
               "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + ReturnOf("R2", sale) +
                   "</TRANSACTION></QVTRANSACTION>");
  if (c.point != nullptr) {
    ASSERT_TRUE(Eventually([] { return testing::StoppedAtItsPoint("KdrCom"); }, std::chrono::seconds(60))) << Log();
  } else {
    ASSERT_TRUE(Eventually([&] { return host.Details("message").size() == 2; }, std::chrono::seconds(60))) << Log();
  }
  const auto endBoth = [&] {
    testing::KillProgramsOfThisRoot("QorlnSrv");
    (void)testing::WaitExit(server_);
    server_ = -1;
    testing::KillProgramsOfThisRoot("KdrCom");
  };
  // Running on, the table takes readers but no writer until the next return
  // is answered: nothing brings the spooled row in before it is weighed.
  std::optional<testing::HeldDatabaseLock> lock;
  if (c.spooled) {
    lock.emplace(MapPath("C:\\Quorlen\\History\\tran.qdb"), c.kill ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE");
    root_.Write("ip-host-gate", "1000\n");
    ASSERT_TRUE(Eventually([] { return FilesIn("C:\\TWL\\Spool").size() == 1; }, std::chrono::seconds(60))) << Log();
  }
  if (c.kill) {
    endBoth();
    lock.reset();
  }
  root_.Write("ip-host-gate", "1000\n");
  if (c.kill) LaunchServer();
  const std::string first = Answer(kMerchant + "RET1.QVA");
  const std::string second = Send("RET2", ReturnOf("R3", sale));
  lock.reset();
  // The sale and one return at the host, whatever became of the cut one.
  EXPECT_EQ(host.Details("message").size(), 2u) << first << "\n" << second << Log();
  const bool firstApproved = first.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>") != std::string::npos;
  const bool secondApproved = second.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>") != std::string::npos;
  EXPECT_FALSE(firstApproved && secondApproved) << first << "\n" << second;
  if (c.went) {
    EXPECT_FALSE(secondApproved) << second << Log();
    EXPECT_TRUE(second.find("returned already") != std::string::npos ||
                second.find("outcome is not known yet") != std::string::npos)
        << second << Log();
  }
  // Every return's row names the sale it refunds.
  for (const std::string& refunds : Rows("case when TRANTYPE in (4, 5) then ORIGHOSTTRANSID else '-' end")) {
    if (refunds != "-") EXPECT_EQ(refunds, saleKey);
  }
}

INSTANTIATE_TEST_SUITE_P(EachStep, TWLReturnKillTest, ::testing::ValuesIn(kReturnKillCases),
                         [](const ::testing::TestParamInfo<TReturnKillCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(SilentFor, TWLKeySilenceTest, ::testing::Values(35, 75),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "s"; });

INSTANTIATE_TEST_SUITE_P(EachStep, TWLKillStepTest, ::testing::ValuesIn(kKillCases),
                         [](const ::testing::TestParamInfo<TKillCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorlen
