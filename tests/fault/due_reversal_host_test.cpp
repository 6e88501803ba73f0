// The real server with EFSNet and rows of unknown outcome whose time-out
// reversal is due, against the simulated service that keeps its record: due
// reversals the service never answers hold neither the start nor the sales
// behind it, and none is settled without an answer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/store/call_journal.h"
#include "common/store/qv_database.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/system_root.h"
#include "tests/fault/host_agreement_fixture.h"

namespace quorlen::testing {
namespace {

using namespace std::chrono_literals;

const std::string kDatabase = "C:\\Quorlen\\History\\tran.qdb";
constexpr const char* kCard = "4111111111111111";

class DueReversalHostTest : public HostAgreementTest {
 protected:
  // `count` rows of the store, each an unknown outcome whose time-out reversal
  // is due, as a call the server's end cut short leaves them; references
  // "DUE1", "DUE2", ...
  static void StoreDueRows(int count) {
    ForceDirectories(MapPath("C:\\Quorlen\\History"));
    TQVDatabase database(MapPath(kDatabase));
    database.VerifyAndUpgrade();
    for (int i = 1; i <= count; ++i) {
      TQVTransactionValues v;
      v.QVPROCESSOR = "2";
      v.TRANTYPE = "1";
      v.ACCOUNT = kCard;
      v.ACCOUNTX = MaskAccount(kCard);
      v.EXPYYMM = "2712";
      v.AMT = std::to_string(1000 + 2 * i);
      v.MERCHANTID = "STORE-0001";
      v.RECEIPTNO = "DUE" + std::to_string(i);
      v.RESULTCODE = kOutcomeUnknownCode;
      v.DESCRIPTION = EndedCallDescription(ReversalDueNote(kTimeOutReversalDue));
      ASSERT_TRUE(database.InsertTransaction(v));
    }
  }

  static std::vector<std::string> DueRowDescriptions() {
    TQVDatabase database(MapPath(kDatabase));
    database.ExecWaiting("select DESCRIPTION from QVTRANSACTION where RECEIPTNO like 'DUE%' order by QVID");
    std::vector<std::string> descriptions;
    while (database.Next()) descriptions.push_back(database.Column(1).AsString());
    return descriptions;
  }

  // The service's time-out reversals, by the reference each names.
  std::vector<std::string> ReversalsSeen() const {
    std::vector<std::string> references;
    for (const RecordedCall& call : efsnet_->Calls()) {
      if (call.method != "TimeOutReversal") continue;
      for (const auto& [name, value] : call.params) {
        if (name == "ReferenceNumber") references.push_back(value);
      }
    }
    return references;
  }

  // The sales' request files hold card numbers as a point of sale writes them.
  void Finish(TSaleStream& stream) {
    stream.StopSending();
    EXPECT_TRUE(stream.Drain(60s));
    for (const std::string& name : stream.RequestFiles()) pointOfSaleRequests_.push_back(name);
  }

};

TEST_F(DueReversalHostTest, TenDueReversalsAServiceNeverAnswersHoldNoSale) {
  // The service takes sales and sits on every reversal longer than a sale may wait.
  InstallEfsNet(R"({"simulate": true, "stall_seconds": 40, "answers": {"TimeOutReversal": [{"fail": "stall"}]}})",
                [] { StoreDueRows(10); });
  TSaleStream stream(Port(), 0, "");
  // Held behind ten silent reversals a sale would wait minutes.
  ASSERT_TRUE(Eventually(
      [&] {
        const std::vector<TStreamSale> sales = stream.Sales();
        return !sales.empty() && sales.front().Answered;
      },
      Stretched(30s)))
      << Log();
  EXPECT_TRUE(stream.Sales().front().Approved()) << stream.Sales().front().Answer;
  Finish(stream);
  // One reversal at most is in flight, and none is settled without an answer.
  EXPECT_LE(ReversalsSeen().size(), 1u);
  for (const std::string& description : DueRowDescriptions()) {
    EXPECT_EQ(ReadReversalNote(description).State, TReversalState::Due) << description;
  }
}

}  // namespace
}  // namespace quorlen::testing
