// Every type code reaches the operation of the selected processor link with
// its exact arguments, or is refused with its text and no call.
#include <gtest/gtest.h>

#include <cstdio>

#include <memory>
#include <string>
#include <vector>

#include "common/com/link_failures.h"
#include "common/com/outcome_words.h"
#include "common/store/database_identity.h"
#include "common/store/qv_database.h"
#include "platform/system_root.h"
#include "server/processing/monitor_trans_process.h"
#include "tests/server_processing/fake_com_objects.h"
#include "tests/server_processing/processing_fixture.h"

namespace quorlen {
namespace {

using testing::FakeFennickGeneral;
using testing::FakeKdrGeneral;
using testing::FakeRetail;
using testing::FakeStoreValue;
using testing::ProcessingTest;
using testing::RecordingConcord;

// Runs a transaction record through TMonitorTransProcess with fake links behind it, then compares
// what the fakes logged with tables of expected call strings. A test picks the processors through
// the fixture and calls Dispatch, which builds a new process, returns a copy of the log and leaves
// the finished record in answered_. The calls are thus read from the return value and the verdict
// from the member. The card and gift tables drive the routing tests; the others cover refusals, a
// replaced database, throwing links, absent link objects and a closeout called directly.
class DispatchTest : public ProcessingTest {
 protected:
  // Processes one record of the type whose every text field holds its own
  // name, and gives the calls the links and the KdrCom General object saw.
  std::vector<std::string> Dispatch(int code, bool withStore = true) {
    // A reference, not a copy: the Fennick and KdrCom fakes are handed this same log that the
    // store records into, so the order of calls across different links is kept.
    auto& calls = links_.log->calls;
    RecordingConcord store(links_.log);
    TRequest request(TRequest::kFileRequest, root_.File("TRAN/ABC.req"), "", "", nullptr);
    // The store is declared before the process and so outlives it. With withStore false the
    // process gets a null store, which is how the tests bring about the missing store refusal.
    TMonitorTransProcess process(request, false, withStore ? &store : nullptr,
                                 std::make_shared<FakeFennickGeneral>("FennickCom", calls),
                                 std::make_shared<FakeStoreValue>(),
                                 std::make_shared<FakeKdrGeneral>("KdrCom", calls),
                                 std::make_shared<FakeRetail>());
    TQVTran& tran = process.WorkingRecord();
    // A field filled with its own name makes the logged call show which field went into which
    // argument. CreditCardCredit(record|RECEIPT|CLERK|...) proves the receipt came before the
    // clerk; two swapped arguments would change the string.
    for (const TQVTranTextField& field : TQVTran::TextFields()) tran.*field.member = field.name;
    // Names that the fill put into the result fields are emptied, so that a text found there
    // afterwards came from the processing.
    tran.RESULT_APPROVALCODE.clear();
    tran.RESULT_DESCRIPTION.clear();
    tran.TRANSACTIONTYPE = code;
    // Drops what was logged before this point, by building the process or by an earlier Dispatch
    // in the same test, so the result holds only the calls of this one record.
    calls.clear();
    process.ProcessTransaction();
    // The working record belongs to the process, which ends with this method, so the tests need a
    // copy.
    answered_ = tran;
    return calls;
  }

  // Holds the outcome of the latest Dispatch only. A test that drives a process itself must read
  // that process's working record instead.
  TQVTran answered_;
};

// One type code with its expectation under two credit processors: firstProcessor is compared with
// TWL selected, efsnet with CONCORD selected.
struct Route {
  int code;
  std::string firstProcessor;  // call, or "" for none
  std::string efsnet;          // call, or the refusal text when `efsnetRefused`
  // Decides how efsnet is read. When true, the test expects no call, a failed result and that text
  // as the description; rows that leave it out expect a call.
  bool efsnetRefused = false;
};

// Upper-case words are the field names Dispatch filled in, while parts such as 0.00, false or N/A
// are values the processing supplies. Neighbouring literals join without a separator, so the
// comma-separated operations of code 1 are one argument. Code 7 shows a joined value: routing,
// account and check number with spaces between. The row for code 0 must stay first, because the
// database test takes its expected call from index 0.
const Route kCardRoutes[] = {
    {0, "PurchaseTransaction(record|false|ref)",
     "CreditCardCharge(record|RECEIPT|CLERK|AMOUNT|0.00|ACCOUNT|EXPIRATION|ZIP|ADDRESS|CV|TRACK)"},
    {1, "VoidTransaction(record|ref)",
     "VoidTransactionWithSearch(record|RECEIPT|ACCOUNT|EXPIRATION|AMOUNT|CreditCardCharge,"
     "CreditCardAuthorize,CreditCardAuthorizationWithAuthentication,CreditCardVoiceAuthorize,"
     "CreditCardSettle,CreditCardCapture,CreditCardRefund,CreditCardCredit)"},
    {2, "ReturnTransaction(record|false|ref)",
     "CreditCardCredit(record|RECEIPT|CLERK|AMOUNT|0.00|ACCOUNT|EXPIRATION|TRACK)"},
    {3, "VoidTransaction(record|ref)",
     "VoidTransactionWithSearch(record|RECEIPT|ACCOUNT|EXPIRATION|AMOUNT|CreditCardRefund,"
     "CreditCardCredit)"},
    {4, "ForceTransaction(record|false|ref)",
     "CreditCardForce(record|RECEIPT|CLERK|AMOUNT|0.00|ACCOUNT|EXPIRATION|TRACK|ORIGINALAPPROVAL)"},
    {5, "PreAuthTransaction(record|ref)",
     "CreditCardAuthorize(record|RECEIPT|CLERK|AMOUNT|0.00|ACCOUNT|EXPIRATION|ZIP|ADDRESS|CV|"
     "TRACK)"},
    {6, "CheckVerificationTransaction(record|ref)",
     "DL Check verification format not supported by Concord EFSNet", true},
    {7, "CheckVerificationTransaction(record|ref)",
     "STARChek(record|RECEIPT|CLERK|AMOUNT|CHECKACCOUNTNO|CHECKROUTINGNO|CHECKNO|"
     "CHECKROUTINGNO CHECKACCOUNTNO CHECKNO)"},
    {8, "DebitPurchaseTransaction(record|false|ref)",
     "DebitCardCharge(record|RECEIPT|CLERK|AMOUNT|0.00|CASHBACKAMOUNT|ACCOUNT|TRACK|DEBITPIN|"
     "DEBITKEY|||)"},
    {9, "DebitReturnTransaction(record|false|ref)",
     "DebitCardCredit(record|RECEIPT|CLERK|AMOUNT|0.00|ACCOUNT|TRACK|DEBITPIN|DEBITKEY|||)"},
    {10, "VoidTransaction(record|ref)",
     "VoidTransactionWithSearch(record|RECEIPT|ACCOUNT|N/A|AMOUNT|DebitCardCharge,"
     "DebitCardCredit)"},
    {11, "AdjustmentTransaction(record|ref)",
     "Adjustment transaction not supported by Concord EFSNet", true},
    {12, "BalanceRequest(record|ref)",
     "Balance Request transaction not supported by Concord EFSNet", true},
    {13, "ForceBalanceRequest(record|ref)",
     "Force Balance transaction not supported by Concord EFSNet", true},
    {14, "TotalsReview(record|true|ref)", "GetProcessorTotals(record|CLERK)"},
    {15, "GetReport(record)",
     "GetQVReport(record|REPORTTYPE|REPORTSTARTDATE|REPORTENDDATE|CLERK|REPORTGROUPBY)"},
    {33, "ECheckVerifyTransaction(record|ref)",
     "ECheck verification not supported by Concord EFSNet", true},
    {34, "ECheckVoidTransaction(record|ref)", "ECheck void not supported by Concord EFSNet", true},
    {35, "ECheckOverrideTransaction(record|ref)", "ECheck override not supported by Concord EFSNet",
     true},
    {36, "ECheckDepositTransaction(record|ref)", "ECheck deposit not supported by Concord EFSNet",
     true},
};

TEST_F(DispatchTest, CardTypesReachTheFirstProcessorsLink) {
  SetProcessors("TWL", "FENNICK");
  for (const Route& route : kCardRoutes) {
    SCOPED_TRACE(route.code);
    // Comparing the whole vector also proves that nothing else was called: a second call or a line
    // drop before the card operation would fail here.
    EXPECT_EQ(Dispatch(route.code), std::vector<std::string>{route.firstProcessor});
    EXPECT_TRUE(answered_.RESULT_SUCCESS);
  }
}

// A member of the group renamed another file over the database the server
// opened: no link is called for a card or gift request (no charge without
// its row), each is declined with the reason, and once the file is back the
// calls go again.
TEST_F(DispatchTest, ARequestThatMovesMoneyIsNotSentWhileTheDatabaseIsNotTheOneOpened) {
  SetProcessors("TWL", "FENNICK");
  // Clears the remembered database first, so that the one opened just below is the one later
  // requests are checked against.
  ForgetDatabaseOpened();
  const std::string path = TQVDatabase::GetDatabasePath();
  // The folder has to exist before the database is opened in it.
  ASSERT_TRUE(ForceDirectories(path.substr(0, path.find_last_of('/'))));
  { const TQVDatabase opened; }
  // The opened file is moved aside, not deleted, because the last part of the test needs that very
  // file back and not a new one with the same content.
  ASSERT_EQ(std::rename(path.c_str(), (path + ".kept").c_str()), 0);
  ASSERT_TRUE(WriteFileAtomic(path, "a member's file", 0660));
  for (const int code : {0, 2, 8}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Dispatch(code), std::vector<std::string>{});
    EXPECT_FALSE(answered_.RESULT_SUCCESS);
    EXPECT_EQ(answered_.RESULT_DESCRIPTION, kDatabaseReplacedText);
  }
  // The rename puts the kept file over the member's file in one step, so the path leads to the
  // file opened at the start again.
  ASSERT_EQ(std::rename((path + ".kept").c_str(), path.c_str()), 0);
  EXPECT_EQ(Dispatch(0), std::vector<std::string>{kCardRoutes[0].firstProcessor});
  EXPECT_TRUE(answered_.RESULT_SUCCESS);
  // Forgets the file opened here, so that it is not what the tests after this one are measured
  // against.
  ForgetDatabaseOpened();
}

TEST_F(DispatchTest, CardTypesReachTheStoreOrAreRefusedUnderEFSNet) {
  SetProcessors("CONCORD", "FENNICK");
  for (const Route& route : kCardRoutes) {
    SCOPED_TRACE(route.code);
    // Dispatch has to run before the checks in both branches, since they read answered_, which it
    // sets.
    const std::vector<std::string> calls = Dispatch(route.code);
    if (route.efsnetRefused) {
      EXPECT_TRUE(calls.empty());
      EXPECT_FALSE(answered_.RESULT_SUCCESS);
      EXPECT_EQ(answered_.RESULT_DESCRIPTION, route.efsnet);
    } else {
      EXPECT_EQ(calls, std::vector<std::string>{route.efsnet});
      EXPECT_TRUE(answered_.RESULT_SUCCESS);
    }
  }
}

// One gift type with the call expected over a modem, over the web and under EFSNet. The line drop
// that comes first is not written in the rows, and an empty string means that no call follows it
// and the request fails.
struct GiftRoute {
  int code;
  std::string modem;
  std::string web;
  std::string efsnet;
};

// Two bars in a row stand for an empty argument. Different types may share an operation: 18 and 19
// both end in GiftCardActivate under EFSNet. A void by search passes N/A where the card void of
// code 1 passes the expiration. Code 28 has a call only in the modem column.
const GiftRoute kGiftRoutes[] = {
    {18, "GiftIssueTransaction(record|ref)",
     "GiftIssue(ACCOUNT|AMOUNT||CLERK|RECEIPT|REGISTER|M|record)",
     "GiftCardActivate(record|RECEIPT|CLERK|AMOUNT|ACCOUNT|CV|TRACK)"},
    {19, "GiftActivateTransaction(record|ref)",
     "GiftActivate(ACCOUNT||CLERK|RECEIPT|REGISTER|M|record)",
     "GiftCardActivate(record|RECEIPT|CLERK|AMOUNT|ACCOUNT|CV|TRACK)"},
    {20, "GiftPurchaseTransaction(record|ref)",
     "GiftRedemption(ACCOUNT|AMOUNT||CLERK|RECEIPT|||REGISTER|M|record)",
     "GiftCardCharge(record|RECEIPT|CLERK|AMOUNT|SALESTAXAMOUNT|ACCOUNT|CV|TRACK)"},
    {21, "GiftAdjustTransaction(record|ref)",
     "GiftAdjustment(ACCOUNT|AMOUNT||CLERK|RECEIPT|REGISTER|M|record)",
     "GiftCardBalanceIncrease(record|RECEIPT|CLERK|AMOUNT|ACCOUNT|CV|TRACK)"},
    {22, "GiftVoidTransaction(record|ref)",
     "GiftVoidWithLookup(ACCOUNT|AMOUNT|ORIGINALRECEIPT|RECEIPT|CLERK|REGISTER|M|record)",
     "VoidTransactionWithSearch(record|RECEIPT|ACCOUNT|N/A|AMOUNT|GiftCardCharge,GiftCardRefund,"
     "GiftCardCredit,GiftCardActivate,GiftCardDeactivate,GiftCardBalanceIncrease)"},
    {23, "GiftReturnTransaction(record|ref)",
     "GiftReturn(ACCOUNT|AMOUNT||CLERK|RECEIPT|REGISTER|M|record)",
     "GiftCardCredit(record|RECEIPT|CLERK|AMOUNT|SALESTAXAMOUNT|ACCOUNT|CV|TRACK)"},
    {24, "GiftBalanceTransaction(record|ref)", "GiftInquiry(ACCOUNT|1||CLERK|REGISTER|M|record)",
     "GiftCardBalanceInquiry(record|CLERK|ACCOUNT|CV|TRACK)"},
    {25, "GiftReplaceTransaction(record|ref)",
     "GiftReplace(ACCOUNT|1|ACCOUNT_2ND||CLERK|RECEIPT|REGISTER|M|record)",
     "GiftCardReplace(record|RECEIPT|CLERK|ACCOUNT|ACCOUNT_2ND|CV|TRACK|CVV_2ND|TRACK_2ND)"},
    {26, "GiftCombineTransaction(record|ref)",
     "GiftCombine(ACCOUNT|1|ACCOUNT_2ND||CLERK|RECEIPT|REGISTER|M|record)",
     "GiftCardCombine(record|RECEIPT|CLERK|ACCOUNT|ACCOUNT_2ND|CV|TRACK|CVV_2ND|TRACK_2ND)"},
    {27, "GiftMultiIssueWithValueTransaction(record|ref)",
     "GiftQVMultiIssue(ACCOUNT|GIFTMULTIRANGE|GIFTGROUPCOUNT|GIFTACCOUNTCOUNT|GIFTMULTIVALUE|"
     "RECEIPT|"
     "CLERK|REGISTER|M|record)",
     "GiftCardMultiIssue(record|RECEIPT|CLERK|M|GIFTMULTIRANGE|GIFTGROUPCOUNT|GIFTACCOUNTCOUNT|"
     "GIFTMULTIVALUE)"},
    {28, "GiftBatchCloseoutTransaction(record|ref)", "", ""},
    {29, "GiftQVVoidTransaction(record|ref)",
     "GiftVoid(ACCOUNT|ITEMNO||CLERK|RECEIPT|REGISTER|M|record)", "VoidTransaction(record|ITEMNO)"},
};

// Builds the full expected log from a table cell. An empty cell gives just KdrCom.DropLine; a
// filled one gives two entries with the drop first, so the comparison checks the order too.
std::vector<std::string> AfterLineDrop(const std::string& call) {
  std::vector<std::string> calls = {"KdrCom.DropLine"};
  if (!call.empty()) calls.push_back(call);
  return calls;
}

TEST_F(DispatchTest, GiftTypesDropTheFirstProcessorsLineThenReachTheSelectedLink) {
  struct Selection {
    const char* credit;
    const char* gift;
    const char* connection;
    // A pointer to member picks the table column for the selection, so one loop serves all three
    // columns.
    std::string GiftRoute::*expected;
  } selections[] = {
      {"TWL", "FENNICK", "MODEM", &GiftRoute::modem},
      {"TWL", "FENNICK", "IP", &GiftRoute::web},
      {"CONCORD", "CONCORD", "MODEM", &GiftRoute::efsnet},
  };
  for (const Selection& selection : selections) {
    SetProcessors(selection.credit, selection.gift);
    SetGiftConnection(selection.connection);
    for (const GiftRoute& route : kGiftRoutes) {
      SCOPED_TRACE(std::string(selection.gift) + " " + selection.connection + " " +
                   std::to_string(route.code));
      // The drop on the KdrCom object is expected for the web and EFSNet selections as well, not
      // only when the gift call goes over the modem.
      EXPECT_EQ(Dispatch(route.code), AfterLineDrop(route.*selection.expected));
      // Success is expected exactly where the cell names a call. For code 28 that means true over
      // the modem and false in the other two selections.
      EXPECT_EQ(answered_.RESULT_SUCCESS, !(route.*selection.expected).empty());
    }
  }
}

// The gift table shows only that these two cells make no call and fail; this test pins the texts,
// which differ between the web and EFSNet.
TEST_F(DispatchTest, GiftBatchCloseIsRefusedOnTheWebAndUnderEFSNet) {
  SetProcessors("TWL", "FENNICK");
  SetGiftConnection("IP");
  Dispatch(ttGiftBatchClose);
  EXPECT_EQ(answered_.RESULT_DESCRIPTION,
            "Batch Closeout not support for gift card web processing");
  SetProcessors("CONCORD", "CONCORD");
  Dispatch(ttGiftBatchClose);
  EXPECT_EQ(answered_.RESULT_DESCRIPTION,
            "Gift Batch Closeout transaction not supported by Concord EFSNet");
  EXPECT_FALSE(answered_.RESULT_SUCCESS);
}

TEST_F(DispatchTest, RequestsWithoutTheirStoreAreRefusedUnderEFSNet) {
  SetProcessors("CONCORD", "CONCORD");
  // The codes mix card, debit, report and gift types with 16 and 17, which neither table holds.
  // For 18 and 28 the empty log also shows that the refusal comes before the line drop.
  for (int code : {0, 8, 15, 16, 17, 18, 28}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(Dispatch(code, false).empty());
    EXPECT_FALSE(answered_.RESULT_SUCCESS);
    EXPECT_EQ(answered_.RESULT_DESCRIPTION, "Invalid Concord StoreID");
  }
  // The refusal is given in the answer alone and leaves no trace.
  EXPECT_FALSE(Traced("Invalid Concord StoreID"));
}

TEST_F(DispatchTest, EFSNetGiftCardsWithoutAnEFSNetCreditProcessorAreNotApproved) {
  SetProcessors("TWL", "CONCORD");
  // With TWL as the credit processor the missing store is noticed later than in the test above:
  // the line has already been dropped when the gift request is refused.
  EXPECT_EQ(Dispatch(ttGiftPurchase, false), std::vector<std::string>{"KdrCom.DropLine"});
  EXPECT_FALSE(answered_.RESULT_SUCCESS);
  EXPECT_EQ(answered_.RESULT_DESCRIPTION, "Invalid Concord StoreID");
}

TEST_F(DispatchTest, TypesNoHandlerRoutesAreDeclinedWithAClearText) {
  SetProcessors("TWL", "FENNICK");
  // 30 to 32 lie between the gift codes and the echeck codes, 37 just after them, and -1 below the
  // whole range. The empty log shows that not even the line is dropped for them.
  for (int code : {30, 31, 32, 37, -1}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(Dispatch(code).empty());
    EXPECT_FALSE(answered_.RESULT_SUCCESS);
    EXPECT_EQ(answered_.RESULT_DESCRIPTION, "Transaction type not supported");
  }
  // The connection type is compared exactly: a lower-case "modem" is no
  // connection that a link serves.
  SetGiftConnection("modem");
  // The type itself is a known gift type, so the line is dropped before the connection is found to
  // match nothing.
  EXPECT_EQ(Dispatch(ttGiftPurchase), std::vector<std::string>{"KdrCom.DropLine"});
  EXPECT_FALSE(answered_.RESULT_SUCCESS);
  EXPECT_EQ(answered_.RESULT_DESCRIPTION, "Gift card connection type not supported");
}

TEST_F(DispatchTest, VersionAndHistoryAreAnsweredWithoutAProcessor) {
  for (const char* credit : {"TWL", "CONCORD"}) {
    SCOPED_TRACE(credit);
    SetProcessors(credit, "FENNICK");
    EXPECT_TRUE(Dispatch(ttGetQVVersionInfo).empty());
    EXPECT_TRUE(answered_.RESULT_SUCCESS);
    EXPECT_EQ(answered_.RESULT_APPROVALCODE, "6.1.2");
    // Without this, a trace left from the version request or from the previous processor could
    // satisfy the check below.
    traces_.clear();
    EXPECT_TRUE(Dispatch(ttTransactionHistory).empty());
    EXPECT_TRUE(Traced("CreateTransHistory:  Success"));
  }
}

TEST_F(DispatchTest, AThrowingLinkDeclinesWithTheHandlersTrace) {
  SetProcessors("TWL", "FENNICK");
  SetGiftConnection("MODEM");
  // The operation is the name on which the fake link throws; the handler is the name the trace
  // must carry. They can differ: a failing PurchaseTransaction is traced under ICVSaleTransaction.
  struct Case {
    int code;
    const char* operation;
    const char* handler;
  } cases[] = {
      {ttPurchase, "PurchaseTransaction", "ICVSaleTransaction"},
      {ttReturn, "ReturnTransaction", "ICVReturnTransaction"},
      {ttGiftIssue, "GiftIssueTransaction", "GiftIssueTransaction"},
  };
  for (const Case& c : cases) {
    for (const bool afterSending : {false, true}) {
      SCOPED_TRACE(std::to_string(c.code) + (afterSending ? " after sending" : " before sending"));
      // Both sets are emptied because the log object lives through all rounds. Otherwise the
      // failure set after sending for one case would still be there when the next case starts with
      // before sending.
      links_.log->failing.clear();
      links_.log->failingAfterSending.clear();
      (afterSending ? links_.log->failingAfterSending : links_.log->failing) = {c.operation};
      Dispatch(c.code);
      EXPECT_FALSE(answered_.RESULT_SUCCESS);
      // Never a decline: not sent before the request went, of unknown outcome after.
      EXPECT_EQ(answered_.RESULT_DESCRIPTION,
                afterSending ? WithOutcomeUnknown(kProcessingError) : WithNotSent(kProcessingError));
      EXPECT_TRUE(Traced(std::string("E ERROR: ") + c.handler + "- link failed"));
    }
  }
}

TEST_F(DispatchTest, MissingLocalServerObjectsDeclineWithAnErrorTrace) {
  SetProcessors("TWL", "FENNICK");
  SetGiftConnection("MODEM");
  TRequest request(TRequest::kFileRequest, root_.File("TRAN/ABC.req"), "", "", nullptr);
  // The store and the four link objects are all null here. The same process then serves both
  // requests of the test.
  TMonitorTransProcess process(request, false, nullptr, nullptr, nullptr, nullptr, nullptr);
  TQVTran& tran = process.WorkingRecord();
  tran.TRANSACTIONTYPE = ttPurchase;
  process.ProcessTransaction();
  EXPECT_FALSE(tran.RESULT_SUCCESS);
  EXPECT_EQ(tran.RESULT_DESCRIPTION, WithNotSent(kProcessingError));
  // Only the start of the trace is compared, so the wording of the error after the handler's name
  // is left open.
  EXPECT_TRUE(Traced("E ERROR: ICVSaleTransaction- "));
  // The line drop before a gift card finds no KdrCom object.
  tran.ClearResults();
  tran.TRANSACTIONTYPE = ttGiftIssue;
  process.ProcessTransaction();
  EXPECT_FALSE(tran.RESULT_SUCCESS);
  EXPECT_EQ(tran.RESULT_DESCRIPTION, WithNotSent(kProcessingError));
  // The failure comes from the line drop, before a gift handler is reached, so the trace names
  // ProcessTransaction and not GiftIssueTransaction.
  EXPECT_TRUE(Traced("E ERROR: ProcessTransaction- "));
}

TEST_F(DispatchTest, TheAutomaticBatchCloseoutDropsNoLine) {
  SetProcessors("TWL", "FENNICK");
  SetGiftConnection("MODEM");
  auto& calls = links_.log->calls;
  TRequest request(TRequest::kFileRequest, root_.File("TRAN/AutoBatchCloseout.req"), "", "",
                   nullptr);
  TMonitorTransProcess process(
      request, false, nullptr, std::make_shared<FakeFennickGeneral>("FennickCom", calls),
      std::make_shared<FakeStoreValue>(), std::make_shared<FakeKdrGeneral>("KdrCom", calls),
      std::make_shared<FakeRetail>());
  SetMerchants({"C:\\MERCHANTA", "C:\\MERCHANTB"});
  calls.clear();
  // Called directly, not through ProcessTransaction, where the same gift type logs KdrCom.DropLine
  // first.
  process.GiftBatchCloseoutTransaction();
  // Two merchants are set, yet exactly one closeout call is expected and no line drop beside it.
  EXPECT_EQ(calls, std::vector<std::string>{"GiftBatchCloseoutTransaction(record|ref)"});
  // The record was not filled by the test, so the request kind and the merchant checked here were
  // put in by the process itself.
  EXPECT_EQ(process.WorkingRecord().REQUESTKIND, rkFile);
  EXPECT_EQ(process.WorkingRecord().MERCHANTID, "M1");
}

}  // namespace
}  // namespace quorlen
