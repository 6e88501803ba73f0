// The first processor's sale, void, adjustment, force and completion end to
// end through the real QorlnSrv, KdrCom, the simulated modem and the host.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "KDRCom/storage/transaction_row.h"
#include "common/base/text_helpers.h"
#include "common/com/link_failures.h"
#include "common/reports/report_detail_items.h"
#include "common/reports/settle_picked_row.h"
#include "common/store/due_reversal_rows.h"
#include "common/store/call_journal.h"
#include "common/store/qv_database.h"
#include "common/store/reversal_notes.h"
#include "common/store/row_notes.h"
#include "common/store/row_spool.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "tests/common/efsnet/efsnet_peer.h"
#include "tests/support/held_database_lock.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

TEST_F(TWLServerTest, ASaleGoesThroughKdrComToTheHostAndBack) {
  Install({Approval("12345")});
  WriteRequest(kMerchant + "SALE.QVR",
               "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE>"
               "<ACCOUNT>4111111111111111</ACCOUNT><EXPIRATION>2712</EXPIRATION><AMOUNT>10.50</AMOUNT>"
               "<RECEIPT>R 1234</RECEIPT><CLERK>CLERK7</CLERK><ZIP>55401</ZIP></TRANSACTION></QVTRANSACTION>");
  const std::string answer = Answer(kMerchant + "SALE.QVA");
  EXPECT_NE(answer.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << answer;
  EXPECT_NE(answer.find("<RESULT_APPROVALCODE>12345 </RESULT_APPROVALCODE>"), std::string::npos) << answer;

  const std::vector<std::string> messages = modem_->Details("message");
  ASSERT_EQ(messages.size(), 1u);
  const std::string sent = FromHex(messages[0]);
  // The receipt without its blanks, the ZIP, and the clerk id as its last four.
  EXPECT_NE(sent.find("R1234"), std::string::npos);
  EXPECT_NE(sent.find("55401"), std::string::npos);
  EXPECT_NE(sent.find("ERK7"), std::string::npos);
  EXPECT_EQ(Stored("AMT || '/' || RESULTCODE || '/' || CLERK_RAW || '/' || RECEIPTNO_RAW"),
            "1050/000/CLERK7/R 1234");
  EXPECT_NE(Log().find("CCPurchaseReq return code:  H00"), std::string::npos);
  EXPECT_EQ(Log().find("4111111111111111"), std::string::npos);
  // A new root's first start owes no reversal: no error of a table not made yet.
  EXPECT_EQ(Log().find("no such table"), std::string::npos) << Log();
}

// KdrCom's folder of rows a busy database kept out.
std::vector<std::string> SpooledRows() {
  std::vector<std::string> rows;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(MapPath("C:\\TWL\\Spool"), error)) {
    if (entry.path().extension() == ".row") rows.push_back(entry.path().filename());
  }
  return rows;
}

TEST_F(TWLServerTest, AnApprovalKdrComHadToSpoolReachesThePointOfSaleAndLandsOnce) {
  // The host answers a moment late, so that the lock is held before KdrCom stores.
  InstallCalls({R"({"default": ")" + Json(Approval("12345")) + R"(", "slow": 1})",
                R"({"default": ")" + Json(Approval("23456", 1)) + "\"}"});
  const std::string sale = "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>4111111111111111</ACCOUNT>"
                           "<EXPIRATION>2712</EXPIRATION><AMOUNT>10.50</AMOUNT><ZIP>55401</ZIP>";
  std::string answer;
  {
    WriteRequest(kMerchant + "LOCKED.QVR",
                 "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + sale + "<RECEIPT>R1</RECEIPT>"
                 "</TRANSACTION></QVTRANSACTION>");
    ASSERT_TRUE(Eventually([&] { return !modem_->Details("message").empty(); }));
    // Another process holds the database past KdrCom's busy wait and the server's.
    testing::HeldDatabaseLock lock(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(root_.File(kMerchant + "LOCKED.QVA")); },
                           std::chrono::seconds(120)));
    answer = Answer(kMerchant + "LOCKED.QVA");
    // The row waits in KdrCom's spool, not in the database.
    EXPECT_EQ(SpooledRows().size(), 1u);
  }
  EXPECT_NE(answer.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << answer;
  EXPECT_NE(answer.find("<RESULT_APPROVALCODE>12345 </RESULT_APPROVALCODE>"), std::string::npos) << answer;
  EXPECT_NE(Log().find("the host's answer is stored later"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("4111111111111111"), std::string::npos);

  // The lock has gone: the next sale brings the spooled row in first, once.
  const std::string next = Send("NEXT", sale + "<RECEIPT>R2</RECEIPT>");
  EXPECT_NE(next.find("<RESULT_APPROVALCODE>23456 </RESULT_APPROVALCODE>"), std::string::npos) << next;
  TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
  database.ExecWaiting("select APPROVALCODE from QVTRANSACTION where QVPROCESSOR = 1 order by QVID");
  std::vector<std::string> codes;
  while (database.Next()) codes.push_back(database.Column(1).AsString());
  EXPECT_EQ(codes, (std::vector<std::string>{"12345", "23456"}));
  EXPECT_TRUE(SpooledRows().empty());
}

std::vector<std::string> StoredApprovalCodes() {
  TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
  database.ExecWaiting("select APPROVALCODE from QVTRANSACTION where QVPROCESSOR = 1 order by QVID");
  std::vector<std::string> codes;
  while (database.Next()) codes.push_back(database.Column(1).AsString());
  return codes;
}

TEST_F(TWLServerTest, AKdrComThatEndedIsStartedAgainAndTheNextSaleGoesThrough) {
  Install({Approval("12345"), Approval("23456", 1)});
  const std::string sale = "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>4111111111111111</ACCOUNT>"
                           "<EXPIRATION>2712</EXPIRATION><AMOUNT>10.50</AMOUNT><ZIP>55401</ZIP>";
  EXPECT_NE(Send("FIRST", sale + "<RECEIPT>R1</RECEIPT>").find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"),
            std::string::npos);
  // KdrCom ends while idle, as a crash ends it.
  testing::KillProgramsOfThisRoot("KdrCom");
  const std::string next = Send("NEXT", sale + "<RECEIPT>R2</RECEIPT>");
  EXPECT_NE(next.find("<RESULT_APPROVALCODE>23456 </RESULT_APPROVALCODE>"), std::string::npos) << next;
  EXPECT_NE(Log().find("KdrCom has ended; it is started again"), std::string::npos) << Log();
  EXPECT_EQ(StoredApprovalCodes(), (std::vector<std::string>{"12345", "23456"}));
  EXPECT_EQ(modem_->Details("message").size(), 2u);
}

TEST_F(TWLServerTest, AKdrComKilledInItsBusyWaitLeavesTheApprovalInItsSpoolAndThePointOfSaleGetsIt) {
  // The host answers a moment late, so that the lock is held before KdrCom stores.
  InstallCalls({R"({"default": ")" + Json(Approval("12345")) + R"(", "slow": 1})",
                R"({"default": ")" + Json(Approval("23456", 1)) + "\"}"});
  const std::string sale = "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>4111111111111111</ACCOUNT>"
                           "<EXPIRATION>2712</EXPIRATION><AMOUNT>10.50</AMOUNT><ZIP>55401</ZIP>";
  WriteRequest(kMerchant + "KILLED.QVR",
               "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + sale + "<RECEIPT>R1</RECEIPT>"
               "</TRANSACTION></QVTRANSACTION>");
  ASSERT_TRUE(Eventually([&] { return !modem_->Details("message").empty(); }));
  {
    testing::HeldDatabaseLock lock(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    // The outcome is on disk before KdrCom's wait runs on: the kill loses nothing.
    ASSERT_TRUE(Eventually([&] { return SpooledRows().size() == 1; }, std::chrono::seconds(60))) << Log();
    testing::KillProgramsOfThisRoot("KdrCom");
  }
  const std::string answer = Answer(kMerchant + "KILLED.QVA");
  EXPECT_NE(answer.find("<RESULT_APPROVALCODE>12345 </RESULT_APPROVALCODE>"), std::string::npos) << answer;
  const std::string next = Send("NEXT", sale + "<RECEIPT>R2</RECEIPT>");
  EXPECT_NE(next.find("<RESULT_APPROVALCODE>23456 </RESULT_APPROVALCODE>"), std::string::npos) << next;
  EXPECT_EQ(StoredApprovalCodes(), (std::vector<std::string>{"12345", "23456"}));
  EXPECT_TRUE(SpooledRows().empty());
  EXPECT_EQ(modem_->Details("message").size(), 2u);
}

// KdrCom ends after the sale went out and before the host's answer came: the
// call waits in KdrCom's journal and becomes a row of unknown outcome (card
// masked, amount) once, audited, when the server finds KdrCom ended.
TEST_F(TWLServerTest, AKdrComKilledBeforeTheHostAnsweredLeavesOneRowOfUnknownOutcome) {
  InstallCalls({R"({"default": ")" + Json(Approval("12345")) + R"(", "slow": 3})",
                R"({"default": ")" + Json(Approval("23456", 1)) + "\"}"});
  const std::string sale = "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>4111111111111111</ACCOUNT>"
                           "<EXPIRATION>2712</EXPIRATION><AMOUNT>10.50</AMOUNT><ZIP>55401</ZIP>";
  WriteRequest(kMerchant + "CUT.QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + sale +
                                          "<RECEIPT>R1</RECEIPT></TRANSACTION></QVTRANSACTION>");
  ASSERT_TRUE(Eventually([&] { return !modem_->Details("message").empty(); }));
  testing::KillProgramsOfThisRoot("KdrCom");
  const std::string cut = Answer(kMerchant + "CUT.QVA");
  EXPECT_NE(cut.find("<RESULT_SUCCESS>F</RESULT_SUCCESS>"), std::string::npos) << cut;
  // KdrCom's end does not read as a decline: the outcome is unknown, and the
  // answer and the monitor name the end as the clerk reads it.
  EXPECT_NE(cut.find(std::string(kLinkProgramEndedText) + " - " + kOutcomeUnknownNote), std::string::npos) << cut;
  const std::string ended = std::string("H264 - ") + kLinkProgramEndedText;
  EXPECT_TRUE(Eventually([&] { return Log().find(ended) != std::string::npos; })) << Log();
  EXPECT_EQ((cut + Log()).find("The object's server has disconnected"), std::string::npos);
  const std::string next = Send("NEXT", sale + "<RECEIPT>R2</RECEIPT>");
  EXPECT_NE(next.find("<RESULT_APPROVALCODE>23456 </RESULT_APPROVALCODE>"), std::string::npos) << next;
  TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
  database.ExecWaiting("select RESULTCODE || '/' || AMT || '/' || ACCOUNTX from QVTRANSACTION where QVPROCESSOR = 1 "
                "order by QVID");
  std::vector<std::string> rows;
  while (database.Next()) rows.push_back(database.Column(1).AsString());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(0, 9), "UNK/1050/") << rows[0];
  EXPECT_NE(rows[0].find("1111"), std::string::npos) << rows[0];
  EXPECT_EQ(rows[1].substr(0, 4), "000/") << rows[1];
  EXPECT_NE(Log().find("OUTCOME UNKNOWN"), std::string::npos) << Log();
  EXPECT_TRUE(TQVRowSpool(MapPath("C:\\TWL\\Journal"), ServerRowWriter()).Empty());
  // Over the modem nothing takes the sale back: the row says no reversal is
  // due (it would be due for ever), and only two calls were made.
  database.ExecWaiting("select DESCRIPTION from QVTRANSACTION where QVPROCESSOR = 1 order by QVID");
  ASSERT_TRUE(database.Next());
  EXPECT_EQ(database.Column(1).AsString(), EndedCallDescription());
  EXPECT_EQ(UnknownOutcomeState(database.Column(1).AsString()), TUnknownOutcomeState::Unknown);
  EXPECT_EQ(modem_->Details("message").size(), 2u);
}

// With less free space than the floor, no sale goes to the host: each is
// declined with the reason, told once; with room again the next one goes.
TEST_F(TWLServerTest, WithoutRoomOnTheDiskNoSaleReachesTheHost) {
  Install({Approval("12345")});
  const auto setFloor = [](const std::string& megabytes) {
    TMemIniFile setup(MapPath("C:\\Quorlen\\QorlnSrv.ini"));
    setup.WriteString("SETUP", "MINFREESPACEMB", megabytes);
    ASSERT_TRUE(setup.UpdateFile());
  };
  setFloor("1000000000000");
  const std::string sale = "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>4111111111111111</ACCOUNT>"
                           "<EXPIRATION>2712</EXPIRATION><AMOUNT>10.50</AMOUNT><ZIP>55401</ZIP>";
  for (const char* name : {"FULL1", "FULL2"}) {
    const std::string answer = Send(name, sale);
    EXPECT_NE(answer.find("<RESULT_SUCCESS>F</RESULT_SUCCESS>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("the disk is full"), std::string::npos) << answer;
  }
  EXPECT_TRUE(modem_->Details("message").empty());
  EXPECT_EQ(StoredApprovalCodes(), std::vector<std::string>{});
  const std::string log = Log();
  const std::string told = "ProcessTransaction- The system cannot store transactions";
  const std::size_t first = log.find(told);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(told, first + 1), std::string::npos) << "told once: " << log;
  setFloor("0");
  EXPECT_NE(Send("ROOM", sale).find("<RESULT_APPROVALCODE>12345 </RESULT_APPROVALCODE>"), std::string::npos);
  EXPECT_EQ(StoredApprovalCodes(), std::vector<std::string>{"12345"});
}

TEST_F(TWLServerTest, RequestVariantsReachTheHostWithTheLinksArguments) {
  std::vector<std::string> answers;
  // Each answer echoes its request's amount: the return's is 12.34.
  for (int call = 1; call <= 6; ++call) {
    answers.push_back(Approval("65430" + std::to_string(call), call, call == 5 ? "1234" : "1050"));
  }
  Install(answers);
  const std::string card = "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>4111111111111111</ACCOUNT>"
                           "<EXPIRATION>2712</EXPIRATION><AMOUNT>10.50</AMOUNT>";
  struct Case {
    const char* name;
    std::string fields;
    std::vector<std::string> sent;      // parts of the host's message
    std::vector<std::string> notSent;  // parts it must not hold
  };
  const std::vector<Case> cases = {
      {"NORECEIPT", card + "<ZIP>55401</ZIP>", {"QUORLEN", "55401"}, {}},
      {"LONGRECEIPT", card + "<RECEIPT>ABCD EFGH IJKL MNOP QRST</RECEIPT><ZIP>55401</ZIP>",
       {"ABCDEFGHIJKLMNOP"}, {"ABCDEFGHIJKLMNOPQ", "QUORLEN"}},
      {"DEFAULTZIP", card + "<RECEIPT>R9</RECEIPT>", {"55555"}, {}},
      {"CLERK", card + "<RECEIPT>R8</RECEIPT><ZIP>55401</ZIP><CLERK>ABCDEF</CLERK>", {"CDEF"}, {"ABCDEF"}},
      {"RETURN",
       "<TRANSACTIONTYPE>QV_RETURN</TRANSACTIONTYPE><ACCOUNT>4111111111111111</ACCOUNT><EXPIRATION>2712"
       "</EXPIRATION><AMOUNT>12.34</AMOUNT><RECEIPT>R7</RECEIPT>",
       {"1234"}, {"-12"}},
      {"PREAUTH",
       "<TRANSACTIONTYPE>QV_PREAUTH</TRANSACTIONTYPE><ACCOUNT>4111111111111111</ACCOUNT><EXPIRATION>2712"
       "</EXPIRATION><AMOUNT>10.50</AMOUNT><RECEIPT>RCPT77</RECEIPT><ZIP>55401</ZIP>",
       {"55401"}, {"RCPT77", "QUORLEN"}},
  };
  std::size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = Send(c.name, c.fields);
    EXPECT_NE(answer.find("<RESULT_APPROVALCODE>65430" + std::to_string(seen + 1) + "</RESULT_APPROVALCODE>"),
              std::string::npos)
        << answer;
    const std::vector<std::string> messages = modem_->Details("message");
    ASSERT_EQ(messages.size(), seen + 1) << modem_->Dials().size() << " calls";
    const std::string sent = FromHex(messages[seen++]);
    for (const std::string& part : c.sent) EXPECT_NE(sent.find(part), std::string::npos) << part;
    for (const std::string& part : c.notSent) EXPECT_EQ(sent.find(part), std::string::npos) << part;
    // The clerk goes whole into the stored row's user text.
    if (std::string(c.name) == "CLERK") {
      EXPECT_EQ(Stored("CLERK_RAW"), "ABCDEF");
    }
    // Each request its own call: the next one waits until this call has ended.
    EXPECT_TRUE(Eventually([&] { return modem_->Details("hangup").size() >= seen; }));
  }
}

TEST_F(TWLServerTest, ARefusedIpConnectionDeclinesWithItsCodeAndSwitchesToTheModem) {
  const testing::ClosedPort closed;
  const std::string port = std::to_string(closed.Port());
  merchantKeys_ = {{"COMM TYPE", "COMMTYPEPRIMARY", "IP"},
                   {"COMM TYPE", "COMMTYPESECONDARY", "MODEM"},
                   {"IP DETAILS", "IPTYPE", "IPSSL"},
                   {"IP DETAILS", "IPSSLADDRESS_PRIMARY", "127.0.0.1"},
                   {"IP DETAILS", "IPSSLADDRESS_SECONDARY", "127.0.0.1"},
                   {"IP DETAILS", "IPPort", port}};
  Install({Approval("111111")});
  const std::string answer = Send("REFUSED", "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>4111111111111111"
                                             "</ACCOUNT><EXPIRATION>2712</EXPIRATION><AMOUNT>10.50</AMOUNT>"
                                             "<ZIP>55401</ZIP>");
  EXPECT_NE(answer.find("<RESULT_SUCCESS>F</RESULT_SUCCESS>"), std::string::npos) << answer;
  EXPECT_NE(Log().find("CCPurchaseReq return code:  H1032"), std::string::npos) << Log();
  EXPECT_NE(Log().find("Result :  H1032 - IP Connection refused"), std::string::npos) << Log();
  // No reversal follows a refused connection, and the next sale dials.
  EXPECT_EQ(Log().find("CCParReversalReq"), std::string::npos);
  EXPECT_EQ(TMemIniFile(MapPath("C:\\TWL\\DezOri.INI")).ReadString("COMM TYPE", "COMMTYPEPRIMARY", ""), "MODEM");
  EXPECT_TRUE(modem_->Details("message").empty());
}

TEST_F(TWLServerTest, ASaleOfALongClerkUnansweredOverIpIsReversedAtTheHost) {
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"silent": true})");
  // No modem to fail over to: the reversal goes to the same host.
  UseIpHost(host.Port());
  merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "1000");
  Install({});
  const std::string answer = Send("SILENT", "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>4111111111111111"
                                            "</ACCOUNT><EXPIRATION>2712</EXPIRATION><AMOUNT>10.50</AMOUNT>"
                                            "<CLERK>CLERK1</CLERK>");
  EXPECT_NE(answer.find("<RESULT_SUCCESS>F</RESULT_SUCCESS>"), std::string::npos) << answer;
  // The sale, then its reversal: a clerk of six characters is no reason for
  // the local server to refuse it.
  ASSERT_EQ(host.CountWhenAt("message", 2, std::chrono::seconds(30)), 2u) << Log();
  const std::string sale = FromHex(host.Details("message")[0]);
  const std::string reversal = FromHex(host.Details("message")[1]);
  EXPECT_NE(sale.find("ERK1"), std::string::npos);
  EXPECT_EQ(sale.find("CLERK1"), std::string::npos);
  EXPECT_EQ(reversal.find("CLERK1"), std::string::npos);
  EXPECT_NE(Log().find("CCParReversalReq - Contacting Processor..."), std::string::npos) << Log();
  EXPECT_EQ(Log().find("H04"), std::string::npos) << Log();
}

TEST_F(TWLServerTest, AVoidFindsTheSaleKdrComStoredAndSendsItsItemNumber) {
  Install({Approval("777001", 1), Approval("777002", 2), Approval("777003", 3)});
  const std::string card = "<ACCOUNT>4111111111111111</ACCOUNT><EXPIRATION>2712</EXPIRATION><AMOUNT>10.50</AMOUNT>"
                           "<RECEIPT>R55</RECEIPT><ZIP>55401</ZIP>";
  const std::string sale = Send("SALE", "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE>" + card);
  ASSERT_NE(sale.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << sale;
  const std::string item = Stored("ITEMNO");
  ASSERT_FALSE(item.empty());
  ASSERT_TRUE(Eventually([&] { return modem_->Details("hangup").size() >= 1; }));

  // A void of another receipt finds nothing and reaches no host.
  const std::string lost = Send("LOSTVOID", "<TRANSACTIONTYPE>QV_VOID</TRANSACTIONTYPE><ACCOUNT>4111111111111111"
                                            "</ACCOUNT><EXPIRATION>2712</EXPIRATION><AMOUNT>10.50</AMOUNT>"
                                            "<RECEIPT>R56</RECEIPT>");
  EXPECT_NE(lost.find("Void Sale - Unable to locate ItemNo for item."), std::string::npos) << lost;
  EXPECT_EQ(modem_->Details("message").size(), 1u);

  Send("VOID", "<TRANSACTIONTYPE>QV_VOID</TRANSACTIONTYPE>" + card);
  EXPECT_NE(Log().find("CCVoidReq - Contacting Processor..."), std::string::npos) << Log();
  const std::vector<std::string> messages = modem_->Details("message");
  ASSERT_EQ(messages.size(), 2u);
  // The stored item number, as the number the call carries in its own field.
  const std::string field = std::string(1, kFS) + std::to_string(std::stoi(item)) + kFS;
  EXPECT_NE(FromHex(messages[1]).find(field), std::string::npos) << item;
  EXPECT_NE(FromHex(messages[1]).find("4111111111111111"), std::string::npos);
  ASSERT_TRUE(Eventually([&] { return modem_->Details("hangup").size() >= 2; }));

  // An adjustment without an item number finds the same sale and sends its new amount.
  Send("ADJUST", "<TRANSACTIONTYPE>QV_ADJUSTMENT</TRANSACTIONTYPE><AMOUNT2>12.75</AMOUNT2>" + card);
  EXPECT_NE(Log().find("CCAdjustmentReq - Contacting Processor..."), std::string::npos) << Log();
  ASSERT_EQ(modem_->Details("message").size(), 3u);
  const std::string adjustment = FromHex(modem_->Details("message")[2]);
  EXPECT_NE(adjustment.find(field), std::string::npos);
  EXPECT_NE(adjustment.find("1275"), std::string::npos);
}

TEST_F(TWLServerTest, AForceOfAStoredPreAuthorisationIsSentAsItsCompletion) {
  Install({Approval("PA0001", 1), Approval("PA0001", 2), Approval("FC0003", 3)});
  const std::string card = "<ACCOUNT>5454545454545454</ACCOUNT><EXPIRATION>2712</EXPIRATION><AMOUNT>10.50</AMOUNT>"
                           "<RECEIPT>R60</RECEIPT><ZIP>55401</ZIP>";
  const std::string pre = Send("PREAUTH", "<TRANSACTIONTYPE>QV_PREAUTH</TRANSACTIONTYPE>" + card);
  ASSERT_NE(pre.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << pre;
  ASSERT_TRUE(Eventually([&] { return modem_->Details("hangup").size() >= 1; }));
  const std::string force =
      Send("FORCE", "<TRANSACTIONTYPE>QV_FORCE</TRANSACTIONTYPE><ORIGINALAPPROVAL>PA0001</ORIGINALAPPROVAL>" + card);
  EXPECT_NE(Log().find("CCPreAuthCompletion - Contacting Processor..."), std::string::npos) << Log();
  EXPECT_EQ(Log().find("CCForceReq"), std::string::npos);
  EXPECT_EQ(modem_->Details("message").size(), 2u);
  EXPECT_EQ(Stored("TRANTYPE"), "12") << force;
  ASSERT_TRUE(Eventually([&] { return modem_->Details("hangup").size() >= 2; }));

  // Without a pre-authorisation of its approval number: a plain force.
  Send("PLAINFORCE",
       "<TRANSACTIONTYPE>QV_FORCE</TRANSACTIONTYPE><ORIGINALAPPROVAL>ZZ9999</ORIGINALAPPROVAL>" + card);
  EXPECT_NE(Log().find("CCForceReq - Contacting Processor..."), std::string::npos) << Log();
  EXPECT_EQ(modem_->Details("message").size(), 3u);
  EXPECT_EQ(Stored("TRANTYPE"), "3");
}

// Two calls of unknown outcome of the same card, amount and merchant, their
// reversal due, and the owner's void of the older one as the terminal writes
// it once the older was picked in the picker: the void settles the row
// picked, not the newer look-alike the reports would pair it with; the older's
// reversal is no longer due and the detail shows it SETTLED with that void,
// while the newer stays open with its reversal due.
TEST_F(TWLServerTest, AVoidMadeForThePickedCallSettlesThatRowAndNotItsLookAlike) {
  // The void's answer echoes the item it names.
  Install({Approval("V00050", 1, "1050", "0050")});
  const LocalDateTime yesterday = AddDays(TodayDate(), -1);
  {
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    for (const char* time : {" 09:00:00", " 09:30:00"}) {
      TQVTransactionValues row = UnknownOutcomeRow(EarlierRow("1", "4111111111111111", "1050", "R70", ""),
                                                   kNoUsableAnswer, ReversalDueNote("1"));
      row.DATE_TIME_LOCAL = FormatDateTime("yyyy-mm-dd", yesterday) + time;
      ASSERT_TRUE(database.InsertTransaction(row, KdrComRowWriter()));
    }
  }
  const std::vector<std::string> ids = Rows("QVID");
  ASSERT_EQ(ids.size(), 2u);
  // The older as the picker shows it, from the detail rows it lists.
  TReportDetailItems listed;
  listed.LoadFromDatabase("Date Range", {}, yesterday, TodayDate());
  ASSERT_EQ(listed.Count(), 2);
  const TReportDetailItemsColumn& older = listed.GetColumn(0);
  const std::string picked = PickedRowMark(FormatDateMMDDYY(older[dcDATE]), FormatTimeHHNNSS(older[dcTIME]));
  ASSERT_EQ(picked.substr(8), " 09:00:00");

  const std::string answer = SendRequest(
      "PICKEDVOID", R"("QV_VOID","4111111111111111","2712","10.50","50","CLERK","000000000001","",")" + picked + "\"");
  ASSERT_EQ(Stored("TRANTYPE || '/' || RESULTCODE"), "6/000") << answer << Log();
  EXPECT_NE(Log().find("SettlePickedRow- the row of unknown outcome " + ids[0]), std::string::npos) << Log();
  const std::vector<std::string> notes = Rows("DESCRIPTION");
  ASSERT_EQ(notes.size(), 3u);
  const std::string item = Stored("trim(ITEMNO)");
  // What came of its reversal stays before the settle note.
  const std::string due = std::string(kOutcomeUnknownText) + " - " + kNoUsableAnswer + "; " + ReversalDueNote("1");
  EXPECT_EQ(notes[0], WithNoteAdded(due, "settled by a void, item " + item));
  EXPECT_NE(notes[0].find(ReversalDueNote("1") + "; settled by a void, item " + item), std::string::npos);
  EXPECT_EQ(notes[1], due);

  TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
  ASSERT_TRUE(PrepareDueReversalRows(database));
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  EXPECT_EQ(DueReversalRowIds(database, 1, now, std::chrono::seconds(600), true, 10),
            std::vector<std::int64_t>{std::stoll(ids[1])});

  TReportDetailItems detail;
  detail.LoadFromDatabase("Date Range", {}, yesterday, TodayDate());
  std::vector<std::string> shown;
  for (int i = 0; i < detail.Count(); ++i) {
    const TReportDetailItemsColumn& row = detail.GetColumn(i);
    if (IsUnknownOutcomeRow(row)) shown.push_back(row[dcTIME] + " " + DetailResultText(row) + " " + DetailStateNote(row));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"090000 SETTLED settled by a void, item " + item, "093000 REVERSAL DUE "}));
}

// A call of unknown outcome picked in the picker, and its reversal settling
// between the listing and the owner's void, both orders, at the instants the
// row-notes writers are held: the void goes only while the row is still open
// and no reversal of it is out or done. Reversed first, the void is not sent
// and the owner is told why; claimed first, the reversal cannot claim the row
// while the void is out, and the void settles it.
TEST_F(TWLServerTest, TheOwnersVoidOfAPickedRowGoesOnlyWhileNoReversalOfItIsOutOrDone) {
  struct TOrder {
    const char* name;
    bool reversalFirst;
    const char* time;  // of the call of unknown outcome, yesterday
  };
  const TOrder orders[] = {{"the reversal settles first", true, " 09:00:00"},
                           {"the void claims first", false, " 10:00:00"}};
  Install({Approval("V00050", 1, "1050", "0050")});
  const LocalDateTime yesterday = AddDays(TodayDate(), -1);
  std::size_t calls = 0;
  for (const TOrder& order : orders) {
    SCOPED_TRACE(order.name);
    const std::string time = order.time;
    {
      TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
      TQVTransactionValues row = UnknownOutcomeRow(EarlierRow("1", "4111111111111111", "1050", "R71", ""),
                                                   kNoUsableAnswer, ReversalDueNote("1"));
      row.DATE_TIME_LOCAL = FormatDateTime("yyyy-mm-dd", yesterday) + time;
      ASSERT_TRUE(database.InsertTransaction(row, KdrComRowWriter()));
    }
    const std::string id = Rows("QVID").back();
    const std::string picked = PickedRowMark(FormatDateMMDDYY(FormatDateTime("yyyymmdd", yesterday)), time.substr(1));
    const std::string due = std::string(kOutcomeUnknownText) + " - " + kNoUsableAnswer + "; " + ReversalDueNote("1");
    // The reversal runner's own writes: its claim, then its settling once the host reversed the sale.
    const auto reversalClaims = [&](const std::string& onto) {
      TQVDatabase other(MapPath("C:\\Quorlen\\History\\tran.qdb"));
      return ChangeRowNotes(other, id, {due, onto}, {due, ReversalClaim()});
    };
    // The server stops itself at the void's look at the row (between its
    // read and its write), and the reversal writes there; or the void is let
    // by, and the server stops at its settling after the host's approval,
    // where the reversal tries to claim the row the void holds.
    const std::string name = std::string("PICKED") + (order.reversalFirst ? "R" : "V");
    testing::AskToStopAt("QorlnSrv", kStepPickedSettleRead);
    WriteRequest(kMerchant + name + ".req", R"("QV_VOID","4111111111111111","2712","10.50","50","CLERK",)"
                                            R"("000000000001","",")" + picked + "\"\r\n");
    ASSERT_TRUE(Eventually([&] { return testing::StoppedAtItsPoint("QorlnSrv"); })) << Log();
    bool reversalClaimed = false;
    if (order.reversalFirst) {
      const std::string claim = ReversalClaim();
      TQVDatabase other(MapPath("C:\\Quorlen\\History\\tran.qdb"));
      ASSERT_TRUE(ChangeRowNotes(other, id, {due, ""}, {due, claim}));
      ASSERT_TRUE(ChangeRowNotes(other, id, {due, claim}, {WithReversalNote(due, ReversedNote()), ""}));
    } else {
      // Stopped at its first look: let by, it claims the row; stopped again
      // at its settling, the void went to the host.
      ASSERT_EQ(::kill(server_, SIGCONT), 0);
      testing::AskToStopAt("QorlnSrv", kStepPickedSettleRead);
      ASSERT_TRUE(Eventually([&] { return modem_->Details("message").size() > calls; })) << Log();
      ASSERT_TRUE(Eventually([&] { return testing::StoppedAtItsPoint("QorlnSrv"); })) << Log();
      reversalClaimed = reversalClaims("");
    }
    ASSERT_EQ(::kill(server_, SIGCONT), 0);
    const std::string answer = Answer(kMerchant + name + ".ans");
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    const std::optional<TRowNotes> now = ReadRowNotes(database, id);
    ASSERT_TRUE(now.has_value());
    if (order.reversalFirst) {
      EXPECT_EQ(modem_->Details("message").size(), calls) << "the void went after the reversal\n" << Log();
      EXPECT_NE(answer.find("Void not sent: the transaction picked (" + picked +
                            ") was reversed since it was listed: the processor approved its reversal and no money "
                            "moved."),
                std::string::npos)
          << answer;
      EXPECT_EQ(*now, (TRowNotes{WithReversalNote(due, ReversedNote()), ""}));
    } else {
      EXPECT_EQ(modem_->Details("message").size(), ++calls) << Log();
      EXPECT_FALSE(reversalClaimed) << "the reversal claimed the row while the void was out";
      EXPECT_EQ(now->ReversalNo, kSettledReversalNo) << now->Description;
      EXPECT_EQ(UnknownOutcomeState(now->Description), TUnknownOutcomeState::Settled) << now->Description;
      ASSERT_TRUE(Eventually([&] { return modem_->Details("hangup").size() >= calls; }));
    }
  }
}

// The look-ups of voids, adjustments, forces and completions over rows stored
// as KdrCom stores them, each scenario with its own receipt; the host calls
// are checked by their transaction code and the fields they must carry.
TEST_F(TWLServerTest, EarlierTransactionsAreFoundAndSentAsTheLinkSays) {
  constexpr const char* kVisa = "4111111111111111";
  constexpr const char* kMasterCard = "5454545454545454";
  const std::string fs(1, kFS);
  auto item = [&](const std::string& n) { return fs + n + fs; };
  using Call = HostCall;
  struct Scenario {
    const char* name;
    std::vector<TQVTransactionValues> rows;
    std::string request;  // XML fields, or an ICVerify line when it starts with "CT,"
    std::vector<Call> calls;
    std::string answerHolds;
  };
  auto xml = [](const std::string& type, const std::string& account, const std::string& amount,
                const std::string& receipt, const std::string& more = "") {
    return "<TRANSACTIONTYPE>" + type + "</TRANSACTIONTYPE><ACCOUNT>" + account +
           "</ACCOUNT><EXPIRATION>2712</EXPIRATION><AMOUNT>" + amount + "</AMOUNT><RECEIPT>" + receipt +
           "</RECEIPT>" + more;
  };
  const std::string approved = "<RESULT_SUCCESS>T</RESULT_SUCCESS>";
  const std::string notFound = "Void Sale - Unable to locate ItemNo for item.";
  const std::vector<Scenario> scenarios = {
      {"an item number for a sale older than 2 days, sent without its entry mode",
       {With(EarlierRow("1", kVisa, "1250", "R101", "31"),
             [](auto& v) { v.DATE_TIME_LOCAL = "2020-01-01 10:00:00"; })},
       xml("QV_VOID", kVisa, "12.50", "R101", "<ITEMNO>31</ITEMNO>"),
       {{"A43001", {item("31"), "210100700000"}, "1250"}},
       approved},
      {"a partially reversed sale: the item of the row before the reversal",
       {EarlierRow("1", kVisa, "1500", "R102", "41"),
        With(EarlierRow("8", kVisa, "1250", "R102", ""), [](auto& v) { v.RESULTCODE = "006"; })},
       xml("QV_VOID", kVisa, "12.50", "R102"),
       {{"A43001", {item("41"), "90"}, "1250"}},
       approved},
      {"a sale approved with 0P1 is found",
       {With(EarlierRow("1", kVisa, "1250", "R103", "42"), [](auto& v) { v.RESULTCODE = "0P1"; })},
       xml("QV_VOID", kVisa, "12.50", "R103"),
       {{"A43001", {item("42")}, "1250"}},
       approved},
      {"a sale approved with 0NC is not",
       {With(EarlierRow("1", kVisa, "1250", "R104", "43"), [](auto& v) { v.RESULTCODE = "0NC"; })},
       xml("QV_VOID", kVisa, "12.50", "R104"),
       {},
       notFound},
      {"12.5 finds its row of 12.50, not the one of 1.25",
       {EarlierRow("1", kVisa, "1250", "R105", "44"), EarlierRow("1", kVisa, "125", "R105", "45")},
       xml("QV_VOID", kVisa, "12.5", "R105"),
       {{"A43001", {item("44")}, "1250"}},
       approved},
      {"an adjustment given its item number",
       {},
       xml("QV_ADJUSTMENT", kVisa, "12.50", "R106", "<ITEMNO>77</ITEMNO><AMOUNT2>11.00</AMOUNT2>"),
       {{"023001", {item("77"), "1100"}, "1100"}},
       approved},
      {"an adjustment whose sale cannot be found",
       {},
       xml("QV_ADJUSTMENT", kVisa, "12.50", "R107", "<AMOUNT2>11.00</AMOUNT2>"),
       {},
       notFound},
      {"a keyed VISA completion of a swiped pre-authorisation: card present, then reduced",
       {With(EarlierRow("7", kVisa, "2000", "R108", "46"), [](auto& v) { v.ACCOUNTENTRY = "S"; })},
       xml("QV_FORCE", kVisa, "12.50", "R108", "<ORIGINALAPPROVAL>PA0108</ORIGINALAPPROVAL>"),
       {{"153001", {item("90"), "2000", "PA0108"}, "2000"}, {"003061", {"1250", "2000"}, "reversal"}},
       "<RESULT_APPROVALCODE>PA0108"},
      {"a refused reduction repaired by a void of the full amount and a force",
       {EarlierRow("7", kVisa, "2000", "R109", "47")},
       xml("QV_FORCE", kVisa, "12.50", "R109", "<ORIGINALAPPROVAL>PA0109</ORIGINALAPPROVAL>"),
       {{"153001", {"2000"}, "2000"},
        {"003061", {"1250"}, "declined reversal"},
        {"A43001", {item("3"), "2000"}, "2000"},
        {"183001", {"1250", "2000"}, "1250"}},
       approved},
      {"a further completion voids the force that stands for the reduced one before it completes",
       {},
       xml("QV_FORCE", kVisa, "12.50", "R109", "<ORIGINALAPPROVAL>PA0109</ORIGINALAPPROVAL>"),
       {{"A43001", {item("3"), "1250"}, "1250"},
        {"153001", {"2000"}, "2000"},
        {"003061", {"1250", "2000"}, "reversal"}},
       "<RESULT_APPROVALCODE>PA0109"},
      {"a second completion in the batch voids the first, though another merchant's newer row has another batch",
       {EarlierRow("7", kMasterCard, "2000", "R110", "48"), EarlierRow("12", kMasterCard, "1500", "R110", "49"),
        With(EarlierRow("1", kMasterCard, "500", "R999", "50"),
             [](auto& v) {
               v.MERCHANTID = "OTHER";
               v.BATCHNO = "9";
             })},
       xml("QV_FORCE", kMasterCard, "12.50", "R110", "<ORIGINALAPPROVAL>PA0110</ORIGINALAPPROVAL>"),
       {{"A43001", {item("49"), "1500"}, "1500"}, {"153001", {"1250"}, "1250"}},
       approved},
      {"a force line that looks up its pre-authorisation finds it",
       {EarlierRow("7", kMasterCard, "1250", "R111", "51")},
       "CT,CL,R111," + std::string(kMasterCard) + ",2712,12.50,0.00",
       {{"153001", {"PA0111", "1250"}, "1250"}},
       "\"Y"},
      {"a force line without a pre-authorisation within 60 days",
       {With(EarlierRow("7", kMasterCard, "1250", "R112", "52"),
             [](auto& v) { v.DATE_TIME_LOCAL = "2020-01-01 10:00:00"; })},
       "CT,CL,R112," + std::string(kMasterCard) + ",2712,12.50,0.00",
       {},
       "Unable to locate original Pre-Auth approval number."},
  };

  std::vector<std::string> answers;
  for (const Scenario& s : scenarios) {
    for (const Call& c : s.calls) {
      const int n = static_cast<int>(answers.size()) + 1;
      // A void's or an adjustment's answer echoes the item it names.
      std::string named = "0003";
      if (c.code.starts_with("A4") || c.code.starts_with("02")) {
        for (const std::string& part : c.parts) {
          if (part.size() > 2 && part.front() == kFS && part.back() == kFS) named = part.substr(1, part.size() - 2);
        }
      }
      answers.push_back(c.answer == "reversal"            ? ReversalAnswer("00", n)
                        : c.answer == "declined reversal" ? ReversalAnswer("05", n)
                        : Approval("AP" + std::to_string(1000 + n), n, c.answer, named));
    }
  }
  InstallAnswerQueue(answers);

  std::size_t seen = 0;
  int request = 0;
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    {
      TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
      for (const TQVTransactionValues& row : s.rows) ASSERT_TRUE(database.InsertTransaction(row, KdrComRowWriter()));
    }
    const std::string name = "REQ" + std::to_string(++request);
    const std::string answer = SendRequest(name, s.request);
    EXPECT_NE(answer.find(s.answerHolds), std::string::npos) << answer << Log();
    ExpectHostCalls(seen, s.calls);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace quorlen
