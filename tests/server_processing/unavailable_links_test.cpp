// Until the processor links are built in, every transaction that would reach
// one is declined with a clear text and traced.
#include "server/processors/base/unavailable_links.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/processing/monitor_trans_process.h"
#include "server/processors/base/processor_link_factory.h"
#include "tests/server_processing/fake_com_objects.h"
#include "tests/server_processing/processing_fixture.h"

namespace quorlen {
namespace {

using testing::FakeFennickGeneral;
using testing::FakeKdrGeneral;
using testing::FakeRetail;
using testing::FakeStoreValue;
using testing::ProcessingTest;

// Each test runs with an empty link factory in place of the one installed before it. The factory
// is shared by the process, so each test puts the earlier one back when it ends.
class UnavailableLinksTest : public ProcessingTest {
 protected:
  void SetUp() override {
    ProcessingTest::SetUp();
    // The makers of the server's own build.
    recording_ = SetProcessorLinkFactory({});
  }
  void TearDown() override {
    SetProcessorLinkFactory(std::move(recording_));
    ProcessingTest::TearDown();
  }

  // Holds what SetProcessorLinkFactory returned in SetUp, the factory in use until then, so that
  // TearDown can reinstall it.
  TProcessorLinkFactory recording_;
};

TEST_F(UnavailableLinksTest, EveryProcessorDeclinesAndTraces) {
  struct Case {
    const char* credit;
    const char* gift;
    const char* connection;
    int code;
    // The name expected in the trace, which need not resemble the transaction type: ttGiftPurchase
    // is traced as GiftRedemption and ttReturn as CreditCardCredit.
    const char* operation;
  } cases[] = {
      {"TWL", "FENNICK", "MODEM", ttPurchase, "PurchaseTransaction"},
      {"TWL", "FENNICK", "MODEM", ttGiftIssue, "GiftIssueTransaction"},
      {"TWL", "FENNICK", "IP", ttGiftPurchase, "GiftRedemption"},
      {"CONCORD", "CONCORD", "MODEM", ttReturn, "CreditCardCredit"},
  };
  std::vector<std::string> calls;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    SetProcessors(c.credit, c.gift);
    SetGiftConnection(c.connection);
    // The process gets only a raw pointer to this store, so the store is declared first and
    // outlives it.
    auto store = ProcessorLinkFactory().MakeConcordTransactions();
    TRequest request(TRequest::kFileRequest, root_.File("TRAN/A.req"), "", "", nullptr);
    TMonitorTransProcess process(
        request, false, store.get(), std::make_shared<FakeFennickGeneral>("FennickCom", calls),
        std::make_shared<FakeStoreValue>(), std::make_shared<FakeKdrGeneral>("KdrCom", calls),
        std::make_shared<FakeRetail>());
    // A reference, so the checks below read the same record that ProcessTransaction works on.
    TQVTran& tran = process.WorkingRecord();
    tran.TRANSACTIONTYPE = c.code;
    // Starts as true, so that finding false afterwards proves the decline wrote it.
    tran.RESULT_SUCCESS = true;
    process.ProcessTransaction();
    EXPECT_FALSE(tran.RESULT_SUCCESS);
    EXPECT_EQ(tran.RESULT_DESCRIPTION, "Processor link not available");
    // The operation runs straight into the dash, as in "E ERROR: GiftRedemption- Processor link
    // not available".
    EXPECT_TRUE(Traced(std::string("E ERROR: ") + c.operation + "- Processor link not available"));
  }
}

TEST_F(UnavailableLinksTest, TheHoldLineQuerySendsNothing) {
  SetProcessors("TWL", "FENNICK");
  TRequest request(TRequest::kFileRequest, root_.File("TRAN/AHL^2.req"), "", "", nullptr);
  // With no store and no link objects at all, the query must still return, with 0 as its result.
  TMonitorTransProcess process(request, false, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(process.HoldLineTotalsReview(false), 0);
}

TEST_F(UnavailableLinksTest, EveryStoreRefusesMultiIssue) {
  // Called directly, without a process around it, because the refusal has its own text instead of
  // the general "Processor link not available".
  TUnavailableConcordTransactions store;
  TQVTran tran;
  tran.RESULT_SUCCESS = true;
  store.GiftCardMultiIssue(tran, "R", "C", "M", "1", "1", "1", "5.00");
  EXPECT_FALSE(tran.RESULT_SUCCESS);
  EXPECT_EQ(tran.RESULT_DESCRIPTION,
            "Gift Multi-Issue transaction not supported by Quorlen for Concord EFSNet");
}

}  // namespace
}  // namespace quorlen
