// The real QorlnSrv with the first processor: a request file travels through
// the link into the real KdrCom (started on demand through the local-server
// layer), over the simulated modem to the first processor's host
// (tests/peers/tarnwell_host.py), and comes back as the answer and the row
// KdrCom stored.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "KDRCom/link/link_windows.h"
#include "common/store/qv_database.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "tests/support/free_port.h"
#include "tests/support/real_server.h"
#include "tests/support/simulated_modem.h"

namespace quorlen {
namespace {

constexpr char kFS = 0x1C;
const std::string kMerchant = "Quorlen/Transactions/Merchant1/";

// The host's approval of a sale, as it travels in its answer frame; the
// local server refuses an answer that repeats the one before, so each call's
// answer differs in its item number and time.
std::string Approval(const std::string& approvalCode, int call = 0) {
  const std::string fs(1, kFS);
  const std::string n = std::to_string(10 + call);
  return "L1" + fs + "AP" + fs + "00" + n + fs + "0003" + fs + "1050" + fs + "0612081345" + n + "000" + fs + "Y" +
         fs + approvalCode + fs + "1050" + fs + fs + "aAb1234567890" + fs + fs + "M";
}

std::string Json(const std::string& text) {
  std::string json;
  for (const char c : text) json += c == kFS ? std::string("\\u001c") : std::string(1, c);
  return json;
}

std::string FromHex(const std::string& hex) {
  std::string text;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return text;
}

class TWLServerTest : public testing::RealServerTest {
 protected:
  void SetUp() override {
    RealServerTest::SetUp();
    ::setenv(kLinkWindowsVariable, "carrier=3000,enq=1500,frame=1500,deadline=8000,overhead=2000,drop=5000", 1);
  }
  void TearDown() override {
    RealServerTest::TearDown();
    modem_.reset();
    ::unsetenv(kLinkWindowsVariable);
  }

  // The default installation with the first processor behind the simulated
  // modem, whose host answers the request of the n-th call with the n-th
  // answer (the last one repeated); KdrCom registered.
  void Install(const std::vector<std::string>& answers) {
    PrepareDefaultInstallation(installation_);
    std::string calls;
    for (const std::string& answer : answers) {
      calls += std::string(calls.empty() ? "" : ", ") +
               R"({"outcome": "connect", "host": "tarnwell_host", "options": {"default": ")" + Json(answer) + "\"}}";
    }
    modem_ = std::make_unique<testing::SimulatedModem>(
        root_.File("peer"), R"({"guard": 0.05, "numbers": {"5550100": [)" + calls + "]}}");
    ASSERT_TRUE(modem_->Running());
    modem_->AddLine("USR Modem");
    PrepareDefaultFirstProcessor({modem_->Device(), "5550100", "USR Modem"});
    TMemIniFile merchant(MapPath("C:\\TWL\\DezOri.INI"));
    merchant.WriteString("MODEM SETTINGS", "HOLDLINETIME", "0");
    merchant.WriteString("MODEM SETTINGS", "DIALATTEMPTS", "1");
    for (const auto& [section, key, value] : merchantKeys_) merchant.WriteString(section, key, value);
    ASSERT_TRUE(merchant.UpdateFile());
    // The return-code lines are detail lines.
    TMemIniFile setup(MapPath("C:\\Quorlen\\QorlnSrv.ini"));
    setup.WriteString("LOGGING", "DETAILLEVEL", "1");
    ASSERT_TRUE(setup.UpdateFile());
    const pid_t registration = testing::Start({QUORLEN_KDRCOM_PATH, "/RegServer"}, root_.File("kdrcom.out"));
    ASSERT_EQ(testing::WaitExit(registration), 0);
    // What the host received is the processor's side, not the system's.
    pointOfSaleRequests_.push_back("modem-record");
    training_ = false;
    StartKeyService();
    LaunchServer();
  }

  std::string Stored(const std::string& column) {
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    database.Exec("select " + column + " from QVTRANSACTION where QVPROCESSOR = 1 order by QVID desc");
    return database.Next() ? database.Column(1).AsString() : "<no row>";
  }

  // One request file of the merchant's folder and its answer.
  std::string Send(const std::string& name, const std::string& fields) {
    WriteRequest(kMerchant + name + ".QVR",
                 "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + fields + "</TRANSACTION></QVTRANSACTION>");
    return Answer(kMerchant + name + ".QVA");
  }

  std::unique_ptr<testing::SimulatedModem> modem_;
  // Further keys of the merchant settings, written by Install.
  std::vector<std::tuple<std::string, std::string, std::string>> merchantKeys_;
};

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
}

TEST_F(TWLServerTest, RequestVariantsReachTheHostWithTheLinksArguments) {
  std::vector<std::string> answers;
  for (int call = 1; call <= 6; ++call) answers.push_back(Approval("65430" + std::to_string(call), call));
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
    if (std::string(c.name) == "CLERK") EXPECT_EQ(Stored("CLERK_RAW"), "ABCDEF");
    // Each request its own call: the next one waits until this call has ended.
    EXPECT_TRUE(Eventually([&] { return modem_->Details("hangup").size() >= seen; }));
  }
}

TEST_F(TWLServerTest, ARefusedIpConnectionDeclinesWithItsCodeAndSwitchesToTheModem) {
  const std::string port = std::to_string(testing::FreePort());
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

}  // namespace
}  // namespace quorlen
