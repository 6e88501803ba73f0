// The EFSNet service out of reach: a call nothing of which reached it (the
// connection refused, TLS never agreed) is answered "not sent" and leaves no
// row and no reversal, whatever its kind; a call that went out and got no
// answer takes the time-out path, its row saying so with its result code,
// description and date, its reversal due until the service answers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/com/link_failures.h"
#include "common/com/outcome_words.h"
#include "common/store/call_journal.h"
#include "common/store/reversal_notes.h"
#include "common/store/unknown_outcome_row.h"
#include "server/processors/efsnet/concord_operation.h"
#include "tests/server_processors/efsnet/concord_store_fixture.h"
#include "tests/support/busy_port.h"

namespace quorlen {
namespace {

using testing::kCardNumber;
using testing::kSwipe;

constexpr const char* kGiftCard = "6035710000000001";
constexpr const char* kOtherGiftCard = "6035710000000002";
constexpr const char* kClerk = "CLERK-00042";

// How the transaction core asks the store for each operation of its table.
struct TKindCall {
  TConcordOp Op;
  const char* Name;
  std::function<void(TConcordStore&, TQVTran&)> Call;
};

const std::vector<TKindCall>& KindCalls() {
  using St = TConcordStore;
  static const std::vector<TKindCall> calls = {
      {TConcordOp::Charge, "sale",
       [](St& s, TQVTran& t) {
         s.CreditCardCharge(t, "R-1", kClerk, "12.50", "0.00", kCardNumber, "2712", "55555", "1 MAIN ST", "123", "");
       }},
      {TConcordOp::Authorize, "pre-authorisation",
       [](St& s, TQVTran& t) {
         s.CreditCardAuthorize(t, "R-2", kClerk, "12.50", "0.00", kCardNumber, "2712", "55555", "1 MAIN ST", "123",
                               "");
       }},
      {TConcordOp::VoiceAuthorize, "voice authorisation",
       [](St& s, TQVTran& t) {
         s.CreditCardVoiceAuthorize(t, "R-3", kClerk, "12.50", "0.00", kCardNumber, "2712", "", "", "", "", "123456");
       }},
      {TConcordOp::Settle, "settlement",
       [](St& s, TQVTran& t) {
         s.CreditCardSettle(t, "R-4", kClerk, "12.50", "0.00", kCardNumber, "2712", "T-1", "12.50");
       }},
      {TConcordOp::Void, "void", [](St& s, TQVTran& t) { s.VoidTransaction(t, "T-1"); }},
      {TConcordOp::Credit, "return",
       [](St& s, TQVTran& t) { s.CreditCardCredit(t, "R-5", kClerk, "12.50", "0.00", kCardNumber, "2712", ""); }},
      {TConcordOp::DebitCharge, "debit sale",
       [](St& s, TQVTran& t) {
         s.DebitCardCharge(t, "R-6", kClerk, "40.00", "0.00", "0.00", "", kSwipe, "9F8E7D6C5B4A3921",
                           "FFFF9876543210E00001", "", "", "");
       }},
      {TConcordOp::DebitCredit, "debit return",
       [](St& s, TQVTran& t) {
         s.DebitCardCredit(t, "R-7", kClerk, "40.00", "0.00", kCardNumber, kSwipe, "9F8E7D6C5B4A3921",
                           "FFFF9876543210E00001", "", "", "");
       }},
      {TConcordOp::GiftCharge, "gift sale",
       [](St& s, TQVTran& t) { s.GiftCardCharge(t, "R-8", kClerk, "5.00", "0.00", kGiftCard, "1207", ""); }},
      {TConcordOp::GiftCredit, "gift return",
       [](St& s, TQVTran& t) { s.GiftCardCredit(t, "R-9", kClerk, "5.00", "0.00", kGiftCard, "1207", ""); }},
      {TConcordOp::GiftInquiry, "gift balance",
       [](St& s, TQVTran& t) { s.GiftCardBalanceInquiry(t, kClerk, kGiftCard, "1207", ""); }},
      {TConcordOp::GiftActivate, "gift activation",
       [](St& s, TQVTran& t) { s.GiftCardActivate(t, "R-10", kClerk, "25.00", kGiftCard, "1207", ""); }},
      // A deactivation goes only as a step of moving a balance, whose first step goes nowhere here.
      {TConcordOp::GiftDeactivate, "gift combine",
       [](St& s, TQVTran& t) {
         s.GiftCardCombine(t, "R-11", kClerk, kGiftCard, kOtherGiftCard, "1207", "", "0815", "");
       }},
      {TConcordOp::GiftIncrease, "gift increase",
       [](St& s, TQVTran& t) { s.GiftCardBalanceIncrease(t, "R-12", kClerk, "5.00", kGiftCard, "1207", ""); }},
      {TConcordOp::StarCheck, "check verification",
       [](St& s, TQVTran& t) { s.STARChek(t, "R-13", kClerk, "45.00", "123456789", "011000015", "1001", ""); }},
      {TConcordOp::Totals, "totals", [](St& s, TQVTran& t) { s.GetProcessorTotals(t, "CurrentActivityPeriod"); }},
  };
  return calls;
}

class ConcordOutageTest : public testing::ConcordStoreTest {
 protected:
  // A store connected to a service that then went away; its port is told.
  std::unique_ptr<TConcordStore> StoreWhoseServiceWent(int& port) {
    auto service = Start();
    port = service->Port();
    WriteConcord(service->DescriptionUrl(), "", 2);
    auto store = MakeStore();
    TQVTran first = Sale("R-0", "");
    Charge(*store, first);
    EXPECT_TRUE(first.RESULT_SUCCESS) << first.RESULT_DESCRIPTION;
    EXPECT_EQ(Rows(), 1);
    return store;
  }

  // Every row has its result code, its description and its date.
  void ExpectNoBlankRow() {
    EXPECT_EQ(Rows("coalesce(RESULTCODE, '') = '' or coalesce(DESCRIPTION, '') = '' or "
                   "coalesce(DATE_TIME, '') = ''"),
              0)
        << ::testing::PrintToString(Column("coalesce(RESULTCODE, '') || '|' || coalesce(DESCRIPTION, '') || '|' || "
                                           "coalesce(DATE_TIME, '')"));
  }

  // The call went nowhere: declined as not sent, no row, no reversal, no entry left.
  void ExpectNotSent(const TQVTran& tran, int rowsBefore) {
    EXPECT_FALSE(tran.RESULT_SUCCESS);
    EXPECT_TRUE(SaysNotSent(tran.RESULT_DESCRIPTION)) << tran.RESULT_DESCRIPTION;
    EXPECT_FALSE(SaysOutcomeUnknown(tran.RESULT_DESCRIPTION)) << tran.RESULT_DESCRIPTION;
    EXPECT_EQ(tran.QVID, "");
    EXPECT_EQ(Rows(), rowsBefore);
    EXPECT_FALSE(ServerCallJournal().HasLeft());
  }
};

TEST_F(ConcordOutageTest, EveryKindOfCallRefusedAtConnectIsNotSentAndLeavesNoRowAndNoReversal) {
  // Every operation of the store's table is tried.
  std::vector<TConcordOp> tried;
  for (const TKindCall& kind : KindCalls()) tried.push_back(kind.Op);
  for (int op = 0; op <= static_cast<int>(TConcordOp::Totals); ++op) {
    EXPECT_NE(std::find(tried.begin(), tried.end(), static_cast<TConcordOp>(op)), tried.end()) << op;
  }

  int port = 0;
  const auto store = StoreWhoseServiceWent(port);
  for (const TKindCall& kind : KindCalls()) {
    SCOPED_TRACE(kind.Name);
    TQVTran tran;
    kind.Call(*store, tran);
    ExpectNotSent(tran, 1);
  }
  EXPECT_FALSE(trace_.Contains("TimeOutReversal - Contacting Processor..."));
  EXPECT_TRUE(trace_.Contains("; not sent"));
  // Nothing due: the reversals look for nothing to send.
  EXPECT_TRUE(store->ReverseDueCalls(nullptr));
  EXPECT_FALSE(trace_.Contains("TimeOutReversal - Contacting Processor..."));
  ExpectNoBlankRow();
}

// Each way a call reaches no host before its request goes, the store
// connected before: what takes the service's place on its port.
TEST_F(ConcordOutageTest, EachWayOfReachingNoServiceBeforeTheRequestIsNotSent) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<void>(int port)> stand;
  };
  const Case cases[] = {
      {"the connection taken, TLS never agreed",
       [](int port) { return std::make_shared<testing::BusyPort>(8, port); }},
      {"a certificate nobody trusts",
       [this](int port) {
         return std::shared_ptr<void>(Start(R"({"port": )" + std::to_string(port) + "}", true));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int port = 0;
    const auto store = StoreWhoseServiceWent(port);
    const std::shared_ptr<void> standIn = c.stand(port);
    TQVTran tran = Sale("R-20", "");
    Charge(*store, tran);
    ExpectNotSent(tran, 1);
    Exec("delete from QVTRANSACTION");
  }
  EXPECT_FALSE(trace_.Contains("TimeOutReversal - Contacting Processor..."));
}

// The service's description names a host no resolver knows.
TEST_F(ConcordOutageTest, AServiceWhoseNameIsNotFoundIsNotSent) {
  const auto service = Start(R"({"endpoint_host": "efsnet.invalid"})");
  WriteConcord(service->DescriptionUrl(), "", 2);
  auto store = MakeStore();
  TQVTran tran = Sale("R-21", "");
  Charge(*store, tran);
  ExpectNotSent(tran, 0);
  EXPECT_TRUE(service->Calls().empty());
}

TEST_F(ConcordOutageTest, ACallThatWentOutAndGotNoAnswerTakesTheTimeOutPathWithItsReversalDue) {
  int port = 0;
  const auto store = StoreWhoseServiceWent(port);
  // Back on its port, it takes every call and never answers it in time.
  const auto stalling =
      Start(R"({"port": )" + std::to_string(port) + R"(, "stall_seconds": 6, "answers": {"*": [{"fail": "stall"}]}})");
  ASSERT_EQ(stalling->Port(), port);
  TQVTran tran = Sale("R-30", "");
  Charge(*store, tran);
  EXPECT_FALSE(tran.RESULT_SUCCESS);
  EXPECT_TRUE(SaysOutcomeUnknown(tran.RESULT_DESCRIPTION)) << tran.RESULT_DESCRIPTION;
  EXPECT_FALSE(SaysNotSent(tran.RESULT_DESCRIPTION)) << tran.RESULT_DESCRIPTION;
  // The sale and its reversal reached the service; the reversal met no answer either.
  const std::vector<testing::RecordedCall> calls = stalling->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, "CreditCardCharge");
  EXPECT_EQ(calls[1].method, "TimeOutReversal");
  // One row: the sale's, of unknown outcome, its reversal due; no row of a
  // reversal nobody answered.
  ASSERT_FALSE(tran.QVID.empty());
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(Rows("TRANTYPE = 303"), 0);
  EXPECT_EQ(Column("RESULTCODE", "QVID = " + tran.QVID), std::vector<std::string>{kOutcomeUnknownCode});
  const std::vector<std::string> sale = Column("DESCRIPTION", "QVID = " + tran.QVID);
  ASSERT_EQ(sale.size(), 1u);
  EXPECT_TRUE(sale[0].starts_with("OUTCOME UNKNOWN - ")) << sale[0];
  EXPECT_EQ(ReadReversalNote(sale[0]).State, TReversalState::Due) << sale[0];
  // A call that moves nothing and got no answer is kept under the client's
  // own code of a call that timed out, and has nothing to reverse.
  TQVTran totals;
  store->GetProcessorTotals(totals, "CurrentActivityPeriod");
  EXPECT_FALSE(totals.RESULT_SUCCESS);
  EXPECT_FALSE(SaysOutcomeUnknown(totals.RESULT_DESCRIPTION)) << totals.RESULT_DESCRIPTION;
  EXPECT_EQ(stalling->Calls().size(), 3u);
  EXPECT_EQ(Column("RESULTCODE", "QVID = " + totals.QVID), std::vector<std::string>{"11001"});
  ExpectNoBlankRow();
}

}  // namespace
}  // namespace quorlen
