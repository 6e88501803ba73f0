// An error inside the server on the EFSNet route, told by how far the sale
// got: one that breaks the call before its request went is not sent and
// leaves no row; one that breaks it once the service has the request takes
// the time-out path: its one row of unknown outcome, its reversal due until
// the service answers it, and an answer that says so, never a decline.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/store/call_journal.h"
#include "common/store/reversal_notes.h"
#include "common/store/unknown_outcome_row.h"
#include "tests/server_processors/efsnet/concord_store_fixture.h"

namespace quorlen {
namespace {

// The store's client with a step of the server's own that breaks every call:
// before the request goes, or once the service has it (the seam of the test).
class BreakingConcord : public TConcord {
 public:
  explicit BreakingConcord(bool afterSending) : afterSending_(afterSending) {}
  bool Call(const std::string& methodName, const TSoapTexts& inputs) override {
    if (afterSending_) (void)TConcord::Call(methodName, inputs);
    throw std::runtime_error("a step of the server broke");
  }

 private:
  bool afterSending_;
};

class ConcordInnerErrorTest : public testing::ConcordStoreTest {};

TEST_F(ConcordInnerErrorTest, AnErrorIsNotSentBeforeTheRequestWentAndTakesTheTimeOutPathAfter) {
  struct Case {
    const char* name;
    bool afterSending;
    TOutcome outcome;
    std::vector<std::string> methodsSeen;  // by the service
    int rows;
  };
  const std::vector<Case> cases = {
      {"the sale breaks before its request goes", false, TOutcome::NotSent, {}, 0},
      // The reversal breaks after it went as well: it stays due.
      {"the sale breaks once the service has it", true, TOutcome::ReversalDue,
       {"CreditCardCharge", "TimeOutReversal"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("delete from QVTRANSACTION");
    const auto service = Start();
    WriteConcord(service->DescriptionUrl(), "", 2);
    auto store = MakeStore();
    store->Concord = std::make_unique<BreakingConcord>(c.afterSending);
    TQVTran tran = Sale("R-40", "");
    Charge(*store, tran);
    EXPECT_EQ(OutcomeOf(tran.RESULT_SUCCESS, tran.RESULT_APPROVALCODE, tran.RESULT_DESCRIPTION), c.outcome)
        << tran.RESULT_DESCRIPTION;
    std::vector<std::string> seen;
    for (const testing::RecordedCall& call : service->Calls()) seen.push_back(call.method);
    EXPECT_EQ(seen, c.methodsSeen);
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_FALSE(ServerCallJournal().HasLeft());
    if (c.afterSending) {
      const std::vector<std::string> sale = Column("RESULTCODE || '|' || DESCRIPTION", "QVID = " + tran.QVID);
      ASSERT_EQ(sale.size(), 1u);
      EXPECT_TRUE(sale[0].starts_with(std::string(kOutcomeUnknownCode) + "|OUTCOME UNKNOWN - " + kBrokenOffByError))
          << sale[0];
      EXPECT_EQ(ReadReversalNote(sale[0]).State, TReversalState::Due) << sale[0];
    } else {
      EXPECT_EQ(tran.RESULT_DESCRIPTION, WithNotSent(kProcessingError));
    }
  }
}

}  // namespace
}  // namespace quorlen
