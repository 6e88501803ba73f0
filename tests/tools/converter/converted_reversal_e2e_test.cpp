// A reversal answered before the server ended, its answer kept because its
// row could not say so yet; then QVConvert imports a history and the
// renumbering gives that row another id (and its old id to another sale).
// The next start of the real server settles the kept answer on its own row
// and sends nothing to the host; the other sale stays as it was. QVConvert
// does not start while KdrCom runs.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "common/store/kept_reversal_answers.h"
#include "common/store/link_row_writers.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/reversal_notes.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/local_server/socket_paths.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "platform/system_root.h"
#include "tests/common/conversion/history_fixture.h"
#include "tests/support/build_dir.h"
#include "tests/support/fresh_database_test.h"
#include "tests/support/real_server.h"
#include "tests/support/tarnwell_ip_host.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

std::string QVConvert() {
  return std::filesystem::canonical(testing::BuildDir() + "/server/shell/QVConvert").string();
}

class ConvertedReversalTest : public testing::RealServerTest {
 protected:
  static std::string Row(const std::string& marker) {
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    database.ExecWaiting(
        "select QVID || '|' || DESCRIPTION || '|' || coalesce(REVERSALNO, '') from QVTRANSACTION where HOSTTRANSID = ?",
        {marker});
    return database.Next() ? database.Column(1).AsString() : "<no row>";
  }
  static std::string IdOf(const std::string& marker) { return Row(marker).substr(0, Row(marker).find('|')); }

  // A first-processor sale of `marker` at a local time of 2005-03-01.
  static std::string Store(const std::string& marker, const std::string& hour, bool reversalDue,
                           const std::string& claim) {
    TQVTransactionValues v = testing::JournalledSaleValues();
    v.RESULTCODE = "000";
    v.DESCRIPTION = "AP";
    if (reversalDue) v = UnknownOutcomeRow(v, kNoUsableAnswer, ReversalDueNote("1"));
    v.REVERSALNO = claim;
    v.HOSTTRANSID = marker;
    v.DATE_TIME_LOCAL = "2005-03-01 " + hour + ":00:00";
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    EXPECT_TRUE(database.InsertTransaction(v));
    return IdOf(marker);
  }
};

TEST_F(ConvertedReversalTest, AKeptReversalAnswerSettlesItsOwnRowAfterTheConversion) {
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"approve": true})");
  ASSERT_NO_FATAL_FAILURE(StartSellingToIpHost(host.Port(), QUORLEN_KDRCOM_PATH));
  ASSERT_EQ(::kill(server_, SIGTERM), 0);
  ASSERT_EQ(testing::WaitExit(server_, 60s), 0) << Log();
  server_ = -1;

  // The sale kept by the server that ended (its claim, the host's answer in
  // its entry) and another sale an hour before it.
  const std::string claim = "1@1700000000";
  const std::string other = Store("other", "09", false, "");
  const std::string due = Store("due", "10", true, claim);
  ASSERT_EQ(other, "0");
  ASSERT_EQ(due, "1");
  ASSERT_TRUE(KeepReversalClaim(due, claim));
  ASSERT_TRUE(KeepReversalAnswer({due, claim, true, true, "00", MomentNow()}));
  const std::string otherBefore = Row("other").substr(1);
  root_.Write("Quorlen/History/TRN_20050301.dat",
              testing::FileText({testing::CreditLine(testing::TLayout::V31, {.amount = "1001", .receipt = "R1"})}));

  // Not while KdrCom runs.
  {
    TNamedLock kdrcom(LocalServerLockName(LinkServerName(TLinkServer::KdrCom)));
    ASSERT_TRUE(testing::Eventually([&] { return kdrcom.Acquire(); }, 30s)) << "KdrCom ended";
    const TCapturedRun refused = RunCaptured({QVConvert()}, "", 120s);
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_NE(refused.err.find("A link program of the Quorlen Server is running"), std::string::npos) << refused.err;
  }
  ASSERT_TRUE(FileExists(root_.File("Quorlen/History/TRN_20050301.dat")));
  const TCapturedRun run = RunCaptured({QVConvert()}, "", 120s);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The due sale's old id is the other one's now.
  ASSERT_EQ(IdOf("other"), "1");
  ASSERT_EQ(IdOf("due"), "2");

  LaunchServer();
  ASSERT_TRUE(Eventually([&] { return Row("due").find("; " + ReversedNote()) != std::string::npos; }))
      << Row("due") << Log();
  EXPECT_EQ(Row("other").substr(1), otherBefore);
  EXPECT_TRUE(KeptReversalAnswers().empty());
  EXPECT_NE(Log().find("answered while its row could not be written, is now on its row"), std::string::npos) << Log();
  // Nothing went to the host: the reversal was answered before.
  EXPECT_TRUE(host.Details("message").empty()) << Log();
}

}  // namespace
}  // namespace quorlen
