// A call whose request never reached KdrCom, because KdrCom had ended before
// it: sent once to the KdrCom started again, with the request line the ended
// one held, or answered not sent with no row; only a call KdrCom had received
// is of unknown outcome.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/store/call_journal.h"
#include "common/store/link_row_writers.h"
#include "server/processors/base/link_restart.h"
#include "server/processors/base/lost_link_calls.h"
#include "tests/server_processors/first/twl_transactions_fixture.h"
#include "tests/support/lost_exchange.h"

namespace quorlen::testing {
namespace {

// KdrCom's General double, keeping the request lines it was handed.
class LineGeneral : public FakeKdrGeneral {
 public:
  LineGeneral() : FakeKdrGeneral("KdrCom.General", calls_) {}
  HRESULT SetRequestLine(ComText line) override {
    lines.push_back(line);
    return S_OK;
  }
  std::vector<std::string> lines;

 private:
  std::vector<std::string> calls_;
};

Answer Ended(bool delivered) {
  return [delivered](std::string&) { return LinkProgramEnded(delivered); };
}

// KdrCom ended with the request in hand once it had journalled the call and
// let its first byte go, as KdrCom does before the host has anything.
Answer EndedAfterItsFirstByte() {
  return [](std::string&) {
    TCallJournal journal(JournalFolderOf(LinkServerFolder(TLinkServer::KdrCom)), LinkRowWriter(TLinkServer::KdrCom),
                         "KdrCom", TSendMarks::Kept);
    TQVTransactionValues request;
    request.AMT = "1000";
    (void)journal.MarkSending(journal.Begin(request).Name);
    return LinkProgramEnded(true);
  };
}

class TWLUnsentCallTest : public TWLTransactionsTest {
 protected:
  void SetUp() override {
    TWLTransactionsTest::SetUp();
    Restartable(true);
  }
  void TearDown() override {
    SetLinkRestarter({});
    TWLTransactionsTest::TearDown();
  }
  // KdrCom started again is `fresh_`, or none can be started.
  void Restartable(bool starts) {
    TLinkRestarter restarter;
    restarter.KdrCom = [this, starts](TKdrComObjects& objects) {
      ++restarts_;
      if (starts) objects = {fresh_, general_};
    };
    SetLinkRestarter(restarter);
  }
  static std::string Rows() {
    TQVDatabase database;
    database.ExecWaiting("select count(*) from QVTRANSACTION");
    return database.Next() ? database.Column(1).AsString() : "";
  }

  std::shared_ptr<RecordingRetail> fresh_ = std::make_shared<RecordingRetail>();
  std::shared_ptr<LineGeneral> general_ = std::make_shared<LineGeneral>();
  int restarts_ = 0;
};

// Every kind goes through the one call frame: each reaches the KdrCom started
// again once, with the line the ended one was handed.
TEST_F(TWLUnsentCallTest, EachKindNeverReachedIsSentOnceToKdrComStartedAgain) {
  struct Case {
    const char* name;
    int type;
    std::function<void(TTWLRetailTransactions&, TQVTran&, IRetailRef)> run;
  };
  const std::vector<Case> cases = {
      {"a card sale", ttPurchase, [](auto& link, TQVTran& t, IRetailRef r) { link.PurchaseTransaction(t, false, r); }},
      {"a card return", ttReturn, [](auto& link, TQVTran& t, IRetailRef r) { link.ReturnTransaction(t, false, r); }},
      {"a debit sale", ttDebitPurchase,
       [](auto& link, TQVTran& t, IRetailRef r) { link.DebitPurchaseTransaction(t, false, r); }},
      {"an electronic check", ttECheckVerify,
       [](auto& link, TQVTran& t, IRetailRef r) { link.ECheckVerifyTransaction(t, r); }},
      {"a totals review", ttTotalsReview,
       [](auto& link, TQVTran& t, IRetailRef r) { link.TotalsReview(t, true, r); }},
  };
  // The store's location at the e-check service, without which no e-check goes.
  TVSKKDRini merchants;
  merchants.CheckMID = "MID01";
  merchants.Save();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    retail_->calls.clear();
    retail_->argCalls.clear();
    fresh_->calls.clear();
    fresh_->argCalls.clear();
    general_->lines.clear();
    restarts_ = 0;
    retail_->answers = {Ended(false)};
    fresh_->answers = {Stores("000")};
    TQVTran tran = Sale();
    tran.TRANSACTIONTYPE = c.type;
    tran.TRACK = ";4111111111111111=2712?";
    const std::string identity = HandOverCallIdentity(TLinkServer::KdrCom, "LINEA");
    c.run(*link_, tran, retail_);
    EXPECT_EQ(restarts_, 1);
    EXPECT_EQ(retail_->calls.size() + retail_->argCalls.size(), 1U);
    EXPECT_EQ(fresh_->calls.size() + fresh_->argCalls.size(), 1U);
    EXPECT_EQ(general_->lines, std::vector<std::string>{identity});
    EXPECT_TRUE(tran.RESULT_SUCCESS) << tran.RESULT_DESCRIPTION;
    (void)TakeHandedIdentity(TLinkServer::KdrCom);
  }
  EXPECT_TRUE(trace_.Contains("CCPurchaseReq- the request had not reached the link program (KdrCom): sent to the "
                              "program started again"));
  EXPECT_FALSE(trace_.Contains("had ended")) << "the end is traced where the program is started again";
  EXPECT_FALSE(HasLostLinkCalls(TLinkServer::KdrCom));
}

// A balance's totals review that found KdrCom ended goes to the KdrCom started
// again, and so does the balance after it: one start, no call to the ended one.
TEST_F(TWLUnsentCallTest, ABalanceGoesOnWithTheKdrComItsReviewStartedAgain) {
  retail_->answers = {Ended(false)};
  fresh_->answers = {Stores("000"), Stores("000")};
  TQVTran tran = Sale();
  tran.TRANSACTIONTYPE = ttBalanceInquiry;
  tran.SETTLE_FORCEVALUES = true;
  link_->BalanceRequest(tran, retail_);
  EXPECT_EQ(restarts_, 1);
  EXPECT_EQ(retail_->calls.size() + retail_->argCalls.size(), 1U);
  EXPECT_EQ(fresh_->calls.size() + fresh_->argCalls.size(), 2U);
}

// Where it cannot go again it is not sent, with no row and nothing kept of
// it; a call KdrCom had received is of unknown outcome, and never sent again.
TEST_F(TWLUnsentCallTest, ASaleNotSentAgainIsAnsweredNotSentAndOneKdrComHadIsUnknown) {
  struct Case {
    const char* name;
    bool starts;  // a KdrCom can be started again
    bool installed;
    std::vector<Answer> ended;
    std::vector<Answer> fresh;
    TOutcome outcome;
    int restarts;
    const char* traced;
  };
  const std::vector<Case> cases = {
      {"no KdrCom can be started again", false, true, {Ended(false)}, {}, TOutcome::NotSent, 1,
       "could not be started again; answered not sent"},
      {"off the request loop's thread nothing is started", false, false, {Ended(false)}, {}, TOutcome::NotSent, 0,
       "had ended; the request was not sent: answered not sent"},
      {"the KdrCom started again ended before the call too", true, true, {Ended(false)}, {Ended(false)},
       TOutcome::NotSent, 1, "sent to the program started again"},
      {"KdrCom ended with the request in hand", true, true, {EndedAfterItsFirstByte()}, {}, TOutcome::Unknown, 0,
       "CCPurchaseReq return code:  H264"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trace_.Clear();
    restarts_ = 0;
    if (c.installed) {
      Restartable(c.starts);
    } else {
      SetLinkRestarter({});
    }
    retail_->calls.clear();
    fresh_->calls.clear();
    retail_->answers = c.ended;
    fresh_->answers = c.fresh;
    TQVTran tran = Sale();
    link_->PurchaseTransaction(tran, false, retail_);
    EXPECT_FALSE(tran.RESULT_SUCCESS);
    EXPECT_EQ(OutcomeOf(false, tran.RESULT_APPROVALCODE, tran.RESULT_DESCRIPTION), c.outcome)
        << tran.RESULT_DESCRIPTION;
    EXPECT_EQ(restarts_, c.restarts);
    EXPECT_EQ(retail_->calls.size(), 1U);
    EXPECT_EQ(fresh_->calls.size(), c.fresh.size());
    EXPECT_TRUE(trace_.Contains(c.traced));
    if (c.outcome == TOutcome::NotSent) {
      EXPECT_EQ(tran.RESULT_DESCRIPTION, LinkEndedBeforeCallDescription());
      EXPECT_FALSE(SaysOutcomeUnknown(tran.RESULT_DESCRIPTION));
      EXPECT_EQ(Rows(), "0");
      EXPECT_FALSE(HasLostLinkCalls(TLinkServer::KdrCom));
    } else {
      EXPECT_TRUE(SaysOutcomeUnknown(tran.RESULT_DESCRIPTION)) << tran.RESULT_DESCRIPTION;
    }
  }
}


// The restart itself talks to the new KdrCom (its objects made, its server
// started, its request line handed: each a request delivered whole). A disk
// fault met after it and before the sale reaches the new KdrCom (the mark of
// its rows cannot be read) still sent nothing of the sale: not sent, never
// "sent; outcome unknown".
TEST_F(TWLUnsentCallTest, AnErrorAfterTheRestartBeforeTheCallWentIsNotSent) {
  const std::string path = TQVDatabase::GetDatabasePath();
  std::string saved;
  {
    std::ifstream in(path, std::ios::binary);
    saved.assign(std::istreambuf_iterator<char>(in), {});
  }
  TLinkRestarter restarter;
  restarter.KdrCom = [&](TKdrComObjects& objects) {
    ++restarts_;
    LoseExchange(true);  // what the restart delivered to the new KdrCom
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
    objects = {fresh_, general_};
  };
  SetLinkRestarter(restarter);
  retail_->answers = {Ended(false)};
  fresh_->answers = {Stores("000")};
  TQVTran tran = Sale();
  link_->PurchaseTransaction(tran, false, retail_);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << saved;
  EXPECT_EQ(restarts_, 1);
  EXPECT_TRUE(fresh_->calls.empty());
  EXPECT_FALSE(tran.RESULT_SUCCESS);
  EXPECT_EQ(OutcomeOf(false, tran.RESULT_APPROVALCODE, tran.RESULT_DESCRIPTION), TOutcome::NotSent)
      << tran.RESULT_DESCRIPTION;
}

}  // namespace
}  // namespace quorlen::testing
