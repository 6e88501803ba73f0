// The real QorlnSrv with EFSNet as its credit-card processor: request files
// dropped into the stores' folders travel through the store objects to the
// simulated EFSNet service, and come back as answers and stored rows.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/crypto/qv_encrypt.h"
#include "common/settings/concord_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/store/concord_local_transactions.h"
#include "common/store/qv_database.h"
#include "common/store/row_spool.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "tests/common/efsnet/efsnet_peer.h"
#include "tests/support/pos_clients.h"
#include "tests/server_processors/efsnet/concord_server_fixture.h"
#include "tests/support/real_server.h"

namespace quorlen {
namespace {

using testing::ConcordServerTest;
using testing::EfsNetService;
using testing::kCard;
using testing::kKey1;
using testing::kKey2;
using testing::kStore1;
using testing::kStore2;
using testing::RecordedCall;

std::string SaleRequest(const std::string& receipt, const std::string& track, const std::string& type = "QV_SALE") {
  return "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>" + type +
         "</TRANSACTIONTYPE><ACCOUNT>" + kCard + "</ACCOUNT><EXPIRATION>2712</EXPIRATION><AMOUNT>12.50</AMOUNT>"
         "<RECEIPT>" + receipt + "</RECEIPT><CLERK>CLERK-00042</CLERK><ZIP>55555</ZIP><ADDRESS>1 MAIN ST</ADDRESS>"
         "<CV>123</CV><TRACK>" + track + "</TRACK></TRANSACTION></QVTRANSACTION>";
}

TEST_F(ConcordServerTest, SalesAndAPreAuthorizationTravelThroughTheirStores) {
  EfsNetService service(root_.File("efsnet"), R"({"answers": {"*": [{"outputs": {"ApprovalNumber": "12A",
      "TransactionDate": "20271231", "TransactionTime": "235958", "TransactionID": "T-1"}},
      {"outputs": {"ApprovalNumber": "12B", "TransactionID": "T-2"}},
      {"outputs": {"ApprovalNumber": "12C", "TransactionID": "T-3"}}]}})");
  ASSERT_NE(service.Port(), 0);
  Install(service);
  const std::string swipe = "%B4111111111111111^CARDHOLDER/TEST^27121010000000000000?;4111111111111111=27121010000000000000?";
  struct Case {
    std::string folder;
    std::string name;
    std::string request;
    const char* method;
    const char* storeId;
    const char* approval;
    const char* type;
    const char* entry;
  };
  const Case cases[] = {
      {kStore1, "SWIPED", SaleRequest("R-1234567", swipe), "CreditCardCharge", "STORE-0042", "12A", "1", "S"},
      {kStore1, "KEYED", SaleRequest("R-7654321", ""), "CreditCardCharge", "STORE-0042", "12B", "1", "K"},
      {kStore2, "PREAUTH", SaleRequest("R-5555555", "", "QV_PREAUTH"), "CreditCardAuthorize", "STORE-0077", "12C",
       "7", "K"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRequest(c.folder + c.name + ".QVR", c.request);
    const std::string answer = Answer(c.folder + c.name + ".QVA");
    EXPECT_NE(answer.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << answer;
    EXPECT_NE(answer.find(std::string("<RESULT_APPROVALCODE>") + c.approval + "   </RESULT_APPROVALCODE>"),
              std::string::npos)
        << answer;
    const RecordedCall call = service.LastCall();
    EXPECT_EQ(call.method, c.method);
    ASSERT_EQ(call.params.size(), 41u);
    EXPECT_EQ(Param(call, "StoreID"), c.storeId);
    EXPECT_EQ(Param(call, "TransactionAmount"), "12.50");
    EXPECT_EQ(Param(call, "AccountNumber"), kCard);
    EXPECT_EQ(Param(call, "ExpirationMonth") + Param(call, "ExpirationYear"), "1227");
    EXPECT_EQ(Param(call, "CashierNumber"), "-00042");
    const std::string where = std::string("APPROVALCODE = '") + c.approval + "'";
    EXPECT_EQ(Stored("TRANTYPE || '/' || AMT || '/' || EXPYYMM || '/' || ACCOUNTENTRY || '/' || MERCHANTID", where),
              std::string(c.type) + "/1250/2712/" + c.entry + "/" + c.storeId);
    EXPECT_EQ(TQVEncrypt().DecryptString(Stored("ACCOUNT", where)), kCard);
  }
  EXPECT_EQ(Stored("DATE_TIME || '/' || RECEIPTNO || '/' || RECEIPTNO_RAW", "APPROVALCODE = '12A'"),
            "2027-12-31 23:59:58/234567/R-1234567");
  // Nothing the server writes shows the card number, the track or a store key.
  for (const char* secret : {kCard, kKey1, kKey2, "CARDHOLDER"}) {
    EXPECT_EQ(Log().find(secret), std::string::npos) << secret;
  }
}

TEST_F(ConcordServerTest, AVoidSaleFindsTheSaleItVoidsAmongTheStoredCalls) {
  EfsNetService service(root_.File("efsnet"), R"({"answers": {"CreditCardCharge": [
      {"outputs": {"ApprovalNumber": "12A", "TransactionID": "T-1"}},
      {"outputs": {"ApprovalNumber": "12B", "TransactionID": "T-2"}}]}})");
  ASSERT_NE(service.Port(), 0);
  Install(service);
  WriteRequest(kStore1 + "SALE1.QVR", SaleRequest("R-1234567", ""));
  ASSERT_NE(Answer(kStore1 + "SALE1.QVA").find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos);
  WriteRequest(kStore1 + "SALE2.QVR", SaleRequest("R-7654321", ""));
  ASSERT_NE(Answer(kStore1 + "SALE2.QVA").find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos);

  WriteRequest(kStore1 + "VOID.QVR", SaleRequest("R-1234567", "", "QV_VOID"));
  const std::string answer = Answer(kStore1 + "VOID.QVA");
  EXPECT_NE(answer.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << answer;
  EXPECT_NE(answer.find("<RESULT_APPROVALCODE>VOIDED</RESULT_APPROVALCODE>"), std::string::npos) << answer;
  const RecordedCall call = service.LastCall();
  EXPECT_EQ(call.method, "VoidTransaction");
  EXPECT_EQ(Param(call, "TransactionID"), "T-1");
  EXPECT_EQ(Stored("count(*)", "TRANTYPE = 6 and MERCHANTID = 'STORE-0042'"), "1");

  // A void of a receipt never sold reaches no one.
  WriteRequest(kStore1 + "NONE.QVR", SaleRequest("R-0000000", "", "QV_VOID"));
  const std::string none = Answer(kStore1 + "NONE.QVA");
  EXPECT_NE(none.find("<RESULT_SUCCESS>F</RESULT_SUCCESS>"), std::string::npos) << none;
  EXPECT_NE(none.find("Void - Unable to locate TransactionID for item.  Void item using Quorlen Client"),
            std::string::npos)
      << none;
  EXPECT_EQ(service.Calls().size(), 3u);
  EXPECT_EQ(Stored("count(*)", "TRANTYPE = 6"), "1");

  // The server's rows read back as the EFSNet list.
  TConcordLocalTransactions list;
  ASSERT_TRUE(list.LoadFromDatabase());
  ASSERT_EQ(list.Count, 3);
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"CreditCardCharge", "T-1"}, {"CreditCardCharge", "T-2"}, {"Void", ""}};
  for (int i = 0; i < list.Count; ++i) {
    const TConcordLocalTransRptColumn& row = list.GetItem(i);
    EXPECT_EQ(row[cfTRANSACTIONTYPE], rows[static_cast<size_t>(i)].first) << i;
    EXPECT_EQ(row[cfRETURN_TRANSACTIONID], rows[static_cast<size_t>(i)].second) << i;
    EXPECT_EQ(row[cfSTOREID], "STORE-0042") << i;
  }
  EXPECT_EQ(list.GetItem(0)[cfACCOUNTNUMBER], kCard);
  EXPECT_EQ(list.GetItem(2)[cfCCEntry], "Keyed");
}

TEST_F(ConcordServerTest, AGiftVoidFindsTheGiftChargeItVoidsAmongTheStoredCalls) {
  EfsNetService service(root_.File("efsnet"), R"({"answers": {"GiftCardCharge": [
      {"outputs": {"ApprovalNumber": "G1A", "TransactionID": "G-1", "BalanceAmount": "30.00"}}]}})");
  ASSERT_NE(service.Port(), 0);
  Install(service, false, true);
  const auto gift = [](const std::string& type) {
    return "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>" + type +
           "</TRANSACTIONTYPE><ACCOUNT>6035710000002222</ACCOUNT><AMOUNT>10.00</AMOUNT><RECEIPT>R-31</RECEIPT>"
           "<CLERK>CLERK-00042</CLERK></TRANSACTION></QVTRANSACTION>";
  };
  WriteRequest(kStore1 + "CHARGE.QVR", gift("GCREDEEM"));
  const std::string charge = Answer(kStore1 + "CHARGE.QVA");
  ASSERT_NE(charge.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << charge;
  ASSERT_EQ(service.LastCall().method, "GiftCardCharge");

  // No item number: the void looks among the stored calls for the charge.
  WriteRequest(kStore1 + "VOID.QVR", gift("GCVOID"));
  const std::string answer = Answer(kStore1 + "VOID.QVA");
  EXPECT_NE(answer.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << answer;
  const RecordedCall call = service.LastCall();
  EXPECT_EQ(call.method, "VoidTransaction");
  EXPECT_EQ(Param(call, "TransactionID"), "G-1");

  // The store's detail query lists the card calls alone, unless it names the gift calls.
  const std::string today = FormatDateTime("mm-dd-yyyy", LocalNow());
  const auto detail = [&](const std::string& name, const std::string& kind) {
    WriteRequest(kStore1 + name + ".QVXMLREQ", "\"REPORTDETAIL\",\"" + kind + "\",\"" + today + "\",\"" + today +
                                                   "\",\"\",\"F\",\"F\",\"F\",\"\"\r\n");
    return Answer(kStore1 + name + ".QVXMLANS");
  };
  EXPECT_EQ(detail("CARDS", "").find("GiftCardCharge"), std::string::npos);
  EXPECT_NE(detail("GIFTS", TConcordLocalTransactions::kGiftCallsQueryKind).find("TRANSACTIONTYPE=\"GiftCardCharge\""),
            std::string::npos);
}

TEST_F(ConcordServerTest, AForceSettlesItsPreAuthorizationAndATotalsReviewNamesItsPeriod) {
  EfsNetService service(root_.File("efsnet"), R"({"answers": {
      "CreditCardAuthorize": [{"outputs": {"ApprovalNumber": "12A456", "TransactionID": "T-1"}}],
      "CreditCardSettle": [{"outputs": {"ApprovalNumber": "S77", "TransactionID": "T-2"}}],
      "GetProcessorTotals": [{"outputs": {"ProcessedAmount": "1234.56"}}]}})");
  ASSERT_NE(service.Port(), 0);
  Install(service);
  WriteRequest(kStore1 + "AUTH.QVR", SaleRequest("R-1234567", "", "QV_PREAUTH"));
  ASSERT_NE(Answer(kStore1 + "AUTH.QVA").find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos);

  std::string force = SaleRequest("R-1234567", "", "QV_FORCE");
  force.insert(force.find("</TRANSACTION>"), "<ORIGINALAPPROVAL>12A456</ORIGINALAPPROVAL>");
  WriteRequest(kStore1 + "FORCE.QVR", force);
  std::string answer = Answer(kStore1 + "FORCE.QVA");
  EXPECT_NE(answer.find("<RESULT_APPROVALCODE>S77   </RESULT_APPROVALCODE>"), std::string::npos) << answer;
  RecordedCall call = service.LastCall();
  EXPECT_EQ(call.method, "CreditCardSettle");
  EXPECT_EQ(Param(call, "OriginalTransactionID"), "T-1");
  EXPECT_EQ(Param(call, "OriginalTransactionAmount"), "12.50");

  WriteRequest(kStore1 + "TOTALS.QVR",
               "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>QV_TOT_REV</TRANSACTIONTYPE>"
               "<CLERK>lastactivityperiod</CLERK></TRANSACTION></QVTRANSACTION>");
  answer = Answer(kStore1 + "TOTALS.QVA");
  EXPECT_NE(answer.find("<RESULT_APPROVALCODE>1234.56</RESULT_APPROVALCODE>"), std::string::npos) << answer;
  call = service.LastCall();
  EXPECT_EQ(call.method, "GetProcessorTotals");
  EXPECT_EQ(Param(call, "ActivityPeriod"), "LastActivityPeriod");
}

TEST_F(ConcordServerTest, HostReportsAnswerWithTheEfsNetReportsTextsInFilesAndOverTheListener) {
  EfsNetService service(root_.File("efsnet"), R"({"answers": {
      "QueryTransactions": [{"file": {"name": "t.xml", "transactions": [{"TransactionType": "CreditCardCharge",
          "TransactionStatus": "APPROVED", "AccountNumber": "4111111111111111", "CardLogo": "VISA",
          "TransactionID": "T-9", "TransactionDate": "070105", "TransactionAmount": "12.50"}]}}],
      "QueryTransactionTotals": [{"file": {"name": "s.xml", "totals": [{"TransactionType": "CreditCardCharge",
          "TransactionCount": 1, "ApprovedCount": 1, "DeclinedCount": 0, "ApprovedAmount": "12.50"}]}}]}})");
  ASSERT_NE(service.Port(), 0);
  Install(service, true);
  // The service's script holds the processor's card numbers, not the system's.
  pointOfSaleRequests_.push_back("efsnet-script.json");
  const auto report = [](const std::string& type, const std::string& store) {
    return "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>QV_REPORT</TRANSACTIONTYPE>"
           "<MERCHANTID>" + store + "</MERCHANTID><REPORTTYPE>" + type + "</REPORTTYPE>"
           "<REPORTSTARTDATE>01/05/2007</REPORTSTARTDATE><REPORTENDDATE>01/07/2007</REPORTENDDATE>"
           "<CLERK>CLERK-7</CLERK></TRANSACTION></QVTRANSACTION>";
  };
  struct Case {
    const char* type;
    std::vector<std::string> lines;  // lines of the report text, or the decline's description
    bool approved;
  };
  const Case cases[] = {
      {"TRANDETAILS",
       {"Quorlen Transaction Detail", "01/05/2007 to 01/07/2007", "CCCharge    411111XXXXXX1111        VISA",
        "  APPROVED T-9          01/05/07   12.50"},
       true},
      {"TRANTOTALS",
       {"Quorlen Transaction Totals", "Clerk - CLERK-7", "CCCharge             1    1    0   12.50",
        "CC Settle Totals     1    1    0   12.50"},
       true},
      {"CCTOTALS",
       {"Quorlen Credit Card Totals", "All Cards", "CCCharge     1       $12.50       $12.50", "VISA &amp; MasterCard"},
       true},
      {"BALANCES", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    WriteRequest(kStore2 + c.type + ".QVR", report(c.type, "STORE-0077"));
    const std::string answer = Answer(kStore2 + c.type + ".QVA");
    const std::string success = c.approved ? "<RESULT_SUCCESS>T</RESULT_SUCCESS>" : "<RESULT_SUCCESS>F</RESULT_SUCCESS>";
    EXPECT_NE(answer.find(success), std::string::npos) << answer;
    if (c.approved) { EXPECT_NE(answer.find("<RESULT_APPROVALCODE>REPORT</RESULT_APPROVALCODE>"), std::string::npos); }
    for (const std::string& line : c.lines) EXPECT_NE(answer.find(line), std::string::npos) << line << "\n" << answer;
    if (c.approved) {
      const RecordedCall call = service.LastCall();
      EXPECT_EQ(call.params[1].second, kKey2);
      EXPECT_EQ(call.params[3 + 5].second, "070105");
      EXPECT_EQ(call.params[3 + 6].second, "070107");
      EXPECT_EQ(call.params[3 + 13].second, "CLERK-7");
    }

    const int fd = testing::Connect(Port());
    ASSERT_GE(fd, 0);
    const std::string text = report(c.type, "STORE-0042") + '\x04';
    ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    const std::string reply = testing::ReadReply(fd);
    ::close(fd);
    EXPECT_NE(reply.find(success), std::string::npos) << reply;
    for (const std::string& line : c.lines) EXPECT_NE(reply.find(line), std::string::npos) << line << "\n" << reply;
  }
  EXPECT_EQ(service.LastCall().params[1].second, kKey1) << "the listener's request of the first store";
}

// An approval whose text lies 100,000 elements deep (about 700 KB) is refused
// before anything walks it: the server stays up, the sale is answered
// declined with the reason, the charge is reversed and both calls are stored.
TEST_F(ConcordServerTest, AnAnswerNestedTooDeepIsRefusedAndReversed) {
  EfsNetService service(root_.File("efsnet"), R"({"answers": {"CreditCardCharge": [
      {"deep": 100000, "outputs": {"ApprovalNumber": "12A", "TransactionID": "T-1"}},
      {"outputs": {"ApprovalNumber": "12B", "TransactionID": "T-2"}}]}})");
  ASSERT_NE(service.Port(), 0);
  Install(service);
  WriteRequest(kStore1 + "DEEP.QVR", SaleRequest("R-1234567", ""));
  const std::string answer = Answer(kStore1 + "DEEP.QVA");
  EXPECT_NE(answer.find("<RESULT_SUCCESS>F</RESULT_SUCCESS>"), std::string::npos) << answer;
  EXPECT_NE(answer.find("nested deeper than 256 levels"), std::string::npos) << answer;
  EXPECT_NE(Log().find("nested deeper than 256 levels"), std::string::npos);
  const std::vector<RecordedCall> calls = service.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].method, "TimeOutReversal");
  EXPECT_EQ(Param(calls[1], "ReferenceNumber"), Param(calls[0], "ReferenceNumber"));
  EXPECT_EQ(Param(calls[1], "TransactionAmount"), "12.50");
  // The sale's row, which says its outcome is unknown, and its reversal's (type 303).
  EXPECT_EQ(Stored("group_concat(TRANTYPE || '/' || AMT || '/' || ifnull(RESULTCODE, ''), ' ')", "1"),
            "1/1250/UNK 303/1250/00");
  EXPECT_NE(Stored("DESCRIPTION", "TRANTYPE = 1").find("OUTCOME UNKNOWN - The EFSNet service's answer is refused"),
            std::string::npos);
  std::string audit;
  (void)ReadWholeFile(root_.File("events.log"), audit);
  EXPECT_NE(audit.find("OUTCOME UNKNOWN"), std::string::npos) << audit;
  EXPECT_NE(audit.find("411111XXXXXX1111"), std::string::npos) << audit;
  EXPECT_EQ(audit.find(kCard), std::string::npos) << audit;

  // The server still answers the next sale.
  WriteRequest(kStore1 + "NEXT.QVR", SaleRequest("R-7654321", ""));
  EXPECT_NE(Answer(kStore1 + "NEXT.QVA").find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos);
}

// Whether the process has stopped itself (state T of /proc).
bool Stopped(pid_t pid) {
  std::string stat;
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", stat)) return false;
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
}

// The server killed after a sale's row was stored and its answer written,
// before the answer was put in place: at the next start the sale gets its
// answer file, whole, from what was answered. Then killed while a sale waits
// for the service: that sale is kept as a row of unknown outcome, audited and
// traced with the card masked, its request answered from that row (its
// outcome unknown, no approval), and taken back with the time-out reversal,
// once: its row says so, and a later start sends nothing. The sale itself is
// never sent again.
TEST_F(ConcordServerTest, AKilledServerAnswersWhatWasStoredAndKeepsTheCallInFlightAsUnknown) {
  EfsNetService service(root_.File("efsnet"), R"({"stall_seconds": 60, "answers": {"CreditCardCharge": [
      {"outputs": {"ApprovalNumber": "12A", "TransactionID": "T-1"}}, {"fail": "stall"}]}})");
  ASSERT_NE(service.Port(), 0);
  ASSERT_EQ(::setenv("QUORLEN_TEST_STOP_AT", "answer-written", 1), 0);
  Install(service);
  ::unsetenv("QUORLEN_TEST_STOP_AT");
  const auto kill = [&] {
    ASSERT_EQ(::kill(server_, SIGKILL), 0);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
  };
  WriteRequest(kStore1 + "SALE0.req", "QV_SALE,,12.50,,,,,,4111111111111111,2712\r\n");
  ASSERT_TRUE(Eventually([&] { return Stopped(server_); })) << Listing(kStore1);
  EXPECT_FALSE(FileExists(root_.File(kStore1 + "SALE0.ans")));
  kill();
  LaunchServer();
  const std::string answer = Answer(kStore1 + "SALE0.ans");
  EXPECT_EQ(answer.rfind("\"Y12A", 0), 0u) << answer;
  EXPECT_EQ(answer.substr(answer.size() - 2), "\r\n");
  EXPECT_FALSE(FileExists(root_.File(kStore1 + "SALE0.hld")));

  WriteRequest(kStore1 + "SALE1.req", "QV_SALE,,13.50,,,,,,4111111111111111,2712\r\n");
  ASSERT_TRUE(Eventually([&] { return service.Calls().size() == 2; }));
  kill();
  LaunchServer();
  const std::string unknownAnswer = Answer(kStore1 + "SALE1.ans");
  EXPECT_EQ(unknownAnswer.rfind("\"N", 0), 0u) << unknownAnswer;
  EXPECT_NE(unknownAnswer.find("OUTCOME UNKNOWN"), std::string::npos) << unknownAnswer;
  EXPECT_FALSE(FileExists(root_.File(kStore1 + "SALE1.hld")));
  // The reversal goes beside the request loop, after the start.
  const auto rows = [&] {
    return Stored("group_concat(AMT || '/' || ifnull(RESULTCODE, '') || '/' || TRANTYPE, ' ')", "1");
  };
  EXPECT_TRUE(Eventually([&] { return rows() == "1250/00/1 1350/UNK/1 1350/00/303"; })) << rows();
  EXPECT_TRUE(Eventually([&] {
    return Stored("DESCRIPTION", "RESULTCODE = 'UNK'") ==
           "OUTCOME UNKNOWN - the program ended during the host call; reversed";
  })) << Stored("DESCRIPTION", "RESULTCODE = 'UNK'");
  const std::vector<RecordedCall> calls = service.Calls();
  ASSERT_EQ(calls.size(), 3u) << "the sale once, its reversal once";
  EXPECT_EQ(calls[2].method, "TimeOutReversal");
  EXPECT_EQ(Param(calls[2], "ReferenceNumber"), Param(calls[1], "ReferenceNumber"));
  EXPECT_EQ(Param(calls[2], "TransactionAmount"), "13.50");
  std::string audit;
  (void)ReadWholeFile(root_.File("events.log"), audit);
  const std::string unknown = "OUTCOME UNKNOWN - the program ended during the host call; time-out reversal due "
                              "(XXXXXXXXXXXX1111 - 1350 - CC Purchase)";
  EXPECT_NE(audit.find(unknown), std::string::npos) << audit;
  EXPECT_NE(Log().find(unknown), std::string::npos);
  const std::string reversed = "the call of unknown outcome in row " + Stored("QVID", "RESULTCODE = 'UNK'") +
                               " (XXXXXXXXXXXX1111 - 13.50) is reversed";
  // Said by the reversal beside the request loop: in the audit as it goes, in
  // the log once the loop's thread has written out the line.
  EXPECT_TRUE(Eventually([&] {
    (void)ReadWholeFile(root_.File("events.log"), audit);
    return audit.find(reversed) != std::string::npos;
  })) << audit;
  EXPECT_TRUE(Eventually([&] { return Log().find(reversed) != std::string::npos; })) << Log();
  EXPECT_NE(audit.find("SALE1.req was interrupted after all 1 lines were answered"), std::string::npos) << audit;
  EXPECT_NE(Log().find("SALE1.req line 1 is answered from its stored row"), std::string::npos);
  EXPECT_NE(audit.find("SALE0.req was interrupted after all 1 lines were answered"), std::string::npos) << audit;
  EXPECT_EQ(audit.find(kCard), std::string::npos);
  EXPECT_EQ(Log().find(kCard), std::string::npos);
  EXPECT_TRUE(TQVRowSpool(root_.File("Quorlen/Journal"), ServerRowWriter()).Empty()) << "a journal entry left";

  // A later start owes nothing: the start-up is over once the server says it started.
  kill();
  LaunchServer();
  EXPECT_EQ(service.Calls().size(), 3u) << "a reversal sent twice";
  EXPECT_EQ(Stored("count(*)", "1"), "3");
}

// A sale whose journal entry cannot be written is declined before any call:
// a stop during it could not have left a trace of it.
TEST_F(ConcordServerTest, ASaleThatCannotBeJournalledIsDeclinedUnsent) {
  EfsNetService service(root_.File("efsnet"));
  ASSERT_NE(service.Port(), 0);
  Install(service);
  root_.Write("Quorlen/Journal", "a file where the journal's folder belongs");
  WriteRequest(kStore1 + "SALE.req", "QV_SALE,,12.50,,,,,,4111111111111111,2712\r\n");
  const std::string answer = Answer(kStore1 + "SALE.ans");
  EXPECT_EQ(answer, "\"N The system cannot store transactions: the call cannot be journalled\"\r\n");
  EXPECT_TRUE(service.Calls().empty());
  EXPECT_EQ(Stored("count(*)", "1"), "0");
  EXPECT_NE(Log().find("ERROR: CreditCardCharge- The system cannot store transactions: the call cannot be "
                       "journalled (XXXXXXXXXXXX1111 - 1250)"),
            std::string::npos);
}

// A decline text holding a line break, a forged answer, quotes, commas, TAB
// and an accented letter: two requests, two answer lines, each whole, the
// letter as the row keeps it (the service's text in single bytes).
TEST_F(ConcordServerTest, AHostsTextGivesOneAnswerLinePerRequest) {
  EfsNetService service(root_.File("efsnet"), R"({"answers": {"CreditCardCharge": [
      {"outputs": {"ResultCode": "05", "ResultMessage": "DECLINED\r\n\"Y999999\",\tcaf\u00e9"}},
      {"outputs": {"ApprovalNumber": "12B", "TransactionID": "T-2"}}]}})");
  ASSERT_NE(service.Port(), 0);
  Install(service);
  WriteRequest(kStore1 + "TWO.req", "QV_SALE,,12.50,,,,,,4111111111111111,2712\r\n"
                                    "QV_SALE,,13.50,,,,,,4111111111111111,2712\r\n");
  const std::string answer = Answer(kStore1 + "TWO.ans");
  const std::vector<std::string> lines = SplitTextLines(answer);
  ASSERT_EQ(lines.size(), 2u) << answer;
  EXPECT_EQ(lines[0].rfind("\"N", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("DECLINED  'Y999999'; caf\xE9"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find('"', 1), lines[0].size() - 1) << lines[0];
  EXPECT_EQ(lines[1].rfind("\"Y12B", 0), 0u) << lines[1];
}

// A clerk's day against the simulated processor, which keeps what it did:
// sale, decline, return, a sale and its void, a pre-authorisation and its
// completion, a check, gift activation, redemption and balance, the totals
// review and the host's totals report, each with the amounts of the day.
// A fixed record of the code, blanks elsewhere, each value from its column
// (counted from 1).
std::string FixedRecord(const std::string& code, const std::vector<std::pair<int, std::string>>& values) {
  std::string record(256, ' ');
  record.replace(60, 2, code);
  for (const auto& [column, value] : values) record.replace(static_cast<std::size_t>(column - 1), value.size(), value);
  return record;
}

// Every kind of the fixed record through EFSNet, as a file and over TCP: a
// debit sale (whose record has no cash back) and its void and a MICR check
// reach the service and are approved; a licence check, which EFSNet does not
// take, and a batch close, which it does not either, are answered "8" with
// why, and traced; a code no one takes is answered "8". No answer is blanks.
TEST_F(ConcordServerTest, EveryFixedKindIsAnsweredByTheServiceOrWithWhyNot) {
  EfsNetService service(root_.File("efsnet"), R"({"simulate": true})");
  ASSERT_NE(service.Port(), 0);
  Install(service, true);
  const std::string track = ";4111111111111111=27121010000000000000?";
  for (const bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "over TCP" : "as a file");
    const std::string receipt = tcp ? "R-T41" : "R-F41";
    int n = 0;
    const auto send = [&](const std::string& record) {
      if (tcp) {
        const std::string reply = testing::Exchange(Port(), record + "\x04");
        EXPECT_EQ(reply.size(), 128u + 5u) << reply;
        return reply.substr(0, 128);
      }
      const std::string name = "FIXED" + std::to_string(++n);
      WriteRequest(kStore1 + name + ".inp", record);
      return Answer(kStore1 + name + ".out");
    };
    const auto words = [](const std::string& answer) { return Trim(answer.substr(83, 39)); };
    const std::vector<std::pair<int, std::string>> debit = {
        {5, "STORE-0042"}, {64, "21.00"}, {81, track}, {121, "FFFF987654321000"}, {170, "1234567890ABCDEF"},
        {190, receipt}};

    const std::string sale = send(FixedRecord("41", debit));
    ASSERT_EQ(sale.size(), 128u);
    EXPECT_EQ(sale.rfind("CAPTURED", 0), 0u) << sale << Log();
    EXPECT_EQ(service.LastCall().method, "DebitCardCharge");
    EXPECT_EQ(Param(service.LastCall(), "CashBackAmount"), "0.00");
    const std::string saleId = Trim(sale.substr(69, 10));

    std::vector<std::pair<int, std::string>> debitVoid = debit;
    debitVoid.push_back({219, saleId});
    const std::string voided = send(FixedRecord("46", debitVoid));
    EXPECT_EQ(voided.rfind("CAPTURED", 0), 0u) << voided << Log();

    const std::string micr = send(FixedRecord(
        "20", {{5, "STORE-0042"}, {37, "123456789"}, {57, "MN"}, {161, "021000021"}, {219, "1001"}, {234, "40.00"}}));
    EXPECT_EQ(micr.rfind("CAPTURED", 0), 0u) << micr << Log();
    EXPECT_EQ(service.LastCall().method, "STARChek");

    // What the server traces, and whether columns 84-122 say it: a check's
    // answer keeps the card answer's columns, which the result "8" tells.
    const struct {
      std::string record;
      std::string traced;
      bool inWords;
    } refused[] = {
        {FixedRecord("22", {{5, "STORE-0042"}, {37, "D1234567"}, {57, "MN"}, {219, "1001"}, {234, "40.00"}}),
         "DL Check verification format not supported by Concord EFSNet", false},
        {FixedRecord("23", {{5, "STORE-0042"}, {37, "123456789"}, {57, "MN"}, {81, "D1234567"}, {161, "021000021"},
                            {234, "4.00"}}),
         "DL Check verification format not supported by Concord EFSNet", false},
        {FixedRecord("31", {{5, "STORE-0042"}}), "Force Balance transaction not supported by Concord EFSNet", true},
        {FixedRecord("24", {{5, "STORE-0042"}, {234, "4.00"}}), "", true},
    };
    for (const auto& r : refused) {
      SCOPED_TRACE(r.record.substr(60, 2));
      const std::string answer = send(r.record);
      ASSERT_EQ(answer.size(), 128u);
      EXPECT_EQ(answer.substr(0, 21), "8" + std::string(20, ' ')) << answer;
      if (!r.traced.empty()) {
        EXPECT_NE(Log().find("Result :  " + r.traced), std::string::npos) << Log();
      }
      if (r.inWords) {
        EXPECT_FALSE(words(answer).empty()) << answer;
        if (!r.traced.empty()) {
          EXPECT_EQ(r.traced.rfind(words(answer), 0), 0u) << answer;
        }
      }
    }
  }
}

TEST_F(ConcordServerTest, AClerksDayAgainstTheSimulatedProcessor) {
  EfsNetService service(root_.File("efsnet"), R"({"simulate": true})");
  ASSERT_NE(service.Port(), 0);
  Install(service, false, true);
  int n = 0;
  const auto run = [&](const std::string& elements) {
    const std::string name = "DAY" + std::to_string(++n);
    WriteRequest(kStore1 + name + ".QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + elements +
                                               "<CLERK>CLERK-00042</CLERK></TRANSACTION></QVTRANSACTION>");
    return Answer(kStore1 + name + ".QVA");
  };
  const auto card = [](const char* type, const char* amount, const char* receipt) {
    return std::string("<TRANSACTIONTYPE>") + type + "</TRANSACTIONTYPE><ACCOUNT>" + kCard +
           "</ACCOUNT><EXPIRATION>2712</EXPIRATION><AMOUNT>" + amount + "</AMOUNT><RECEIPT>" + receipt +
           "</RECEIPT><ZIP>55555</ZIP>";
  };
  const auto gift = [](const char* type, const char* amount) {
    return std::string("<TRANSACTIONTYPE>") + type +
           "</TRANSACTIONTYPE><ACCOUNT>6035710000002222</ACCOUNT><AMOUNT>" + amount + "</AMOUNT><RECEIPT>R-G</RECEIPT>";
  };
  const auto approved = [](const std::string& answer) {
    return answer.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>") != std::string::npos;
  };
  const auto element = [](const std::string& answer, const std::string& name) {
    const std::size_t at = answer.find("<" + name + ">");
    if (at == std::string::npos) return std::string("<none>");
    const std::size_t from = at + name.size() + 2;
    return answer.substr(from, answer.find("</" + name + ">", from) - from);
  };

  EXPECT_TRUE(approved(run(card("QV_SALE", "12.50", "R-1"))));
  const std::string declined = run(card("QV_SALE", "5.51", "R-2"));
  EXPECT_FALSE(approved(declined)) << declined;
  EXPECT_TRUE(approved(run(card("QV_RETURN", "3.00", "R-3"))));
  EXPECT_TRUE(approved(run(card("QV_SALE", "7.00", "R-4"))));
  const std::string voided = run(card("QV_VOID", "7.00", "R-4"));
  EXPECT_TRUE(approved(voided)) << voided;
  const std::string preauth = run(card("QV_PREAUTH", "20.00", "R-5"));
  ASSERT_TRUE(approved(preauth)) << preauth;
  const std::string completion = run(card("QV_FORCE", "20.00", "R-5") + "<ORIGINALAPPROVAL>" +
                                     element(preauth, "RESULT_APPROVALCODE") + "</ORIGINALAPPROVAL>");
  EXPECT_TRUE(approved(completion)) << completion;
  EXPECT_EQ(service.LastCall().method, "CreditCardSettle");
  const std::string check = run("<TRANSACTIONTYPE>QV_MICR</TRANSACTIONTYPE><AMOUNT>40.00</AMOUNT><RECEIPT>R-6</RECEIPT>"
                                "<CHECKACCOUNTNO>123456789</CHECKACCOUNTNO><CHECKROUTINGNO>021000021</CHECKROUTINGNO>"
                                "<CHECKNO>1001</CHECKNO>");
  EXPECT_TRUE(approved(check)) << check;
  EXPECT_EQ(service.LastCall().method, "STARChek");

  const std::string activated = run(gift("GCACTIVATE", "25.00"));
  EXPECT_TRUE(approved(activated)) << activated;
  const std::string redeemed = run(gift("GCREDEEM", "10.00"));
  EXPECT_TRUE(approved(redeemed)) << redeemed;
  EXPECT_EQ(element(redeemed, "RESULT_BALANCE"), "15.00") << redeemed;
  const std::string balance = run(gift("GCBALANCE", "0.00"));
  EXPECT_EQ(element(balance, "RESULT_BALANCE"), "15.00") << balance;

  // The processor's net: the sale, less the return, and the completion; the
  // voided sale, the decline and the pre-authorisation move nothing.
  const std::string totals = run("<TRANSACTIONTYPE>QV_TOT_REV</TRANSACTIONTYPE>");
  EXPECT_EQ(element(totals, "RESULT_APPROVALCODE"), "29.50") << totals;

  const std::string today = FormatDateTime("mm/dd/yyyy", LocalNow());
  const std::string report = run("<TRANSACTIONTYPE>QV_REPORT</TRANSACTIONTYPE><MERCHANTID>STORE-0042</MERCHANTID>"
                                 "<REPORTTYPE>TRANTOTALS</REPORTTYPE><REPORTSTARTDATE>" + today +
                                 "</REPORTSTARTDATE><REPORTENDDATE>" + today + "</REPORTENDDATE>");
  EXPECT_TRUE(approved(report)) << report;
  for (const char* line : {"CCCharge             3    1    1   12.50", "CCCredit             1    1    0    3.00",
                           "CCSettle             1    1    0   20.00", "STARChek             1    1    0   40.00",
                           "GFActivate           1    1    0   25.00", "GFCharge             1    1    0   10.00",
                           "CC Settle Totals     5    3    1   29.50"}) {
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  }
  // Every card call of the day is stored once, the decline among them (the
  // store's list leaves the gift calls to their own query).
  TConcordLocalTransactions list;
  ASSERT_TRUE(list.LoadFromDatabase());
  EXPECT_EQ(list.Count, 8);
}

}  // namespace
}  // namespace quorlen
