// An error inside the server on the first processor's route, told by how far
// the sale got: one that breaks the call before KdrCom had the request was
// not sent and leaves no row; once KdrCom answered, its row is the call's one
// row and the answer says no more than it: read from it, or of unknown
// outcome when the server cannot read it, never a decline.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/store/call_journal.h"
#include "platform/process.h"
#include "tests/server_processors/first/twl_transactions_fixture.h"

namespace quorlen::testing {
namespace {

class TWLInnerErrorTest : public TWLTransactionsTest {
 protected:
  void TearDown() override {
    SetMessagePump({});
    TWLTransactionsTest::TearDown();
  }
  static int Rows() {
    TQVDatabase database;
    database.Exec("select count(*) from qvtransaction where qvprocessor = 1");
    return database.Next() ? static_cast<int>(database.Column(1).AsInteger()) : -1;
  }
};

TEST_F(TWLInnerErrorTest, AnErrorIsNotSentBeforeKdrComHadTheSaleAndNeverADeclineAfter) {
  struct Case {
    const char* name;
    Answer answer;
    // Reads of the server's windows' messages that break (the first reads
    // of the call's row come right after such a read).
    int brokenPumps;
    TOutcome outcome;
    int rows;
  };
  const std::vector<Case> cases = {
      {"the call breaks before KdrCom has the request",
       [](std::string&) -> HRESULT { throw std::runtime_error("the arguments could not be made"); }, 0,
       TOutcome::NotSent, 0},
      {"KdrCom kept the host's approval; the server cannot read it", Stores("000"), 2, TOutcome::Unknown, 1},
      {"KdrCom kept the host's approval; the first read breaks, the second reads it", Stores("000"), 1,
       TOutcome::Approved, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQVDatabase().Exec("delete from qvtransaction");
    trace_.Clear();
    int pumps = 0;
    SetMessagePump([&pumps, &c] {
      if (++pumps <= c.brokenPumps) throw std::runtime_error("a window's message handler failed");
    });
    retail_->answers = {c.answer};
    TQVTran tran = Sale();
    link_->PurchaseTransaction(tran, false, retail_);
    SetMessagePump({});
    EXPECT_EQ(OutcomeOf(tran.RESULT_SUCCESS, tran.RESULT_APPROVALCODE, tran.RESULT_DESCRIPTION), c.outcome)
        << tran.RESULT_DESCRIPTION;
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_TRUE(trace_.Contains("ERROR: ")) << ::testing::PrintToString(trace_.Lines());
    if (c.outcome == TOutcome::NotSent) {
      EXPECT_EQ(tran.RESULT_DESCRIPTION, WithNotSent(kProcessingError));
    }
    if (c.outcome == TOutcome::Unknown) {
      EXPECT_EQ(tran.RESULT_DESCRIPTION, WithOutcomeUnknown(kProcessingError));
      EXPECT_TRUE(trace_.Contains("OUTCOME UNKNOWN - " + std::string(kBrokenOffByError) + " (" + MaskAccount(kCard)));
    }
    if (c.outcome == TOutcome::Approved) {
      EXPECT_EQ(tran.RESULT_APPROVALCODE, "123456");
    }
  }
}

}  // namespace
}  // namespace quorlen::testing
