// The real QorlnSrv with the gift-card processor over HTTPS: gift requests
// dropped into the merchant's folder travel through the web link to the
// simulated query interface over verified TLS and come back as answers and
// stored rows; a processor that cannot be reached switches the link to the
// modem. No file of the run holds the session id or the access value.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/base/qv_constants.h"
#include "common/com/link_failures.h"
#include "common/com/outcome_words.h"
#include "common/crypto/qv_encrypt.h"
#include "common/settings/monitor_setup.h"
#include "common/store/original_rule.h"
#include "common/store/qv_database.h"
#include "common/store/unknown_outcome_row.h"
#include "linkservers/link/link_windows.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "server/installation/default_installation.h"
#include "tests/server_processors/gift/gift_web_peer.h"
#include "tests/support/free_port.h"
#include "tests/support/end_to_end_link_windows.h"
#include "tests/support/real_server.h"
#include "tests/support/simulated_modem.h"

namespace quorlen {
namespace {

constexpr const char* kCard = "6035710000001234";
constexpr const char* kCard2 = "6035710000005678";
constexpr const char* kSession = "SESSION-0042";
constexpr const char* kAccess = "HVN_TQARZ";
const std::string kMerchant = "Quorlen/Transactions/Merchant1/";

std::string Element(const std::string& answer, const std::string& name) {
  const std::size_t open = answer.find("<" + name + ">");
  if (open == std::string::npos) return "<none>";
  const std::size_t from = open + name.size() + 2;
  return answer.substr(from, answer.find("</" + name + ">", from) - from);
}

struct Row {
  std::string code, amt, balance, prevBalance, hostId, account;
};

class GiftWebServerTest : public testing::RealServerTest {
 protected:
  // The default installation with the gift-card processor over IP, the modem
  // as back-up (on `device`, FennickCom registered, when one is given).
  void Install(const std::string& url, const std::string& device = "") {
    PrepareDefaultInstallation(installation_);
    PrepareDefaultGiftProcessor({device, "5550200", "USR Modem", url, testing::TestCaBundle()});
    TMemIniFile gift(MapPath(FzIniPath));
    gift.WriteString("MERCHANT DETAILS", "WEBCLIENTID", "CL1");
    gift.WriteString("MERCHANT DETAILS", "WEBSESSIONID", kSession);
    gift.WriteString("MERCHANT DETAILS", "STORENUMBER", "ST 9");
    gift.WriteString("IP SETTINGS", "READTIMEOUT", "5");
    ASSERT_TRUE(gift.UpdateFile());
    TMemIniFile setup(TMonitorSetup::FileName());
    setup.WriteInteger("GIFTCARD", "GIFTBATCHNO", 3);
    setup.WriteInteger("GIFTCARD", "GIFTBATCHREFNO", 10);
    ASSERT_TRUE(setup.UpdateFile());
    std::vector<std::string> programs = {QUORLEN_KDRCOM_PATH};
    if (!device.empty()) programs.push_back(QUORLEN_FENNICKCOM_PATH);
    for (const std::string& program : programs) {
      const pid_t registration = testing::Start({program, "/RegServer"}, root_.File("register.out"));
      ASSERT_EQ(testing::WaitExit(registration), 0);
    }
    pointOfSaleRequests_.push_back("gift-web-record.txt");
    training_ = false;
    StartKeyService();
    LaunchServer();
  }
  // Points the link at another address with other connection types and read limit.
  static void Connect(const std::string& url, const std::string& primary, const std::string& secondary,
                      int readLimit) {
    TMemIniFile gift(MapPath(FzIniPath));
    gift.WriteString("COMMTYPE", "COMMTYPEPRIMARY", primary);
    gift.WriteString("COMMTYPE", "COMMTYPESECONDARY", secondary);
    gift.WriteString("IP SETTINGS", "PRIMARYIPURL", url);
    gift.WriteInteger("IP SETTINGS", "READTIMEOUT", readLimit);
    ASSERT_TRUE(gift.UpdateFile());
  }

  std::string Request(const std::string& type, const std::string& elements) {
    const std::string name = "G" + std::to_string(++requests_);
    WriteRequest(kMerchant + name + ".QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>" +
                                                type + "</TRANSACTIONTYPE>" + elements +
                                                "</TRANSACTION></QVTRANSACTION>");
    return Answer(kMerchant + name + ".QVA");
  }

  static std::vector<Row> Rows() {
    TQVDatabase db(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    db.Exec("SELECT RESULTCODE, AMT, GIFT_BALANCEAMT, GIFT_PREVBALANCEAMT, HOSTTRANSID, ACCOUNT "
            "FROM QVTRANSACTION WHERE QVPROCESSOR = 3 ORDER BY QVID");
    std::vector<Row> rows;
    for (int n = 0; n < db.RecordCount(); ++n) {
      db.MoveTo(n);
      auto field = [&db](const char* name) { return db.FieldByName(name).AsString(); };
      rows.push_back({field("RESULTCODE"), field("AMT"), field("GIFT_BALANCEAMT"), field("GIFT_PREVBALANCEAMT"),
                      field("HOSTTRANSID"), field("ACCOUNT")});
    }
    return rows;
  }
  static long long RefNo() {
    return TMemIniFile(TMonitorSetup::FileName()).ReadInteger("GIFTCARD", "GIFTBATCHREFNO", 0);
  }
  static std::string CommTypes() {
    const TMemIniFile gift(MapPath(FzIniPath));
    return gift.ReadString("COMMTYPE", "COMMTYPEPRIMARY", "") + "/" +
           gift.ReadString("COMMTYPE", "COMMTYPESECONDARY", "");
  }

  // Every file of the root but the peers' own records and the two settings
  // files that keep the secrets (the session id written in clear by the test,
  // the access value in the keys file): none may hold the session id or the
  // access value (the server's log, the event-log file, the traces, the
  // database, the answers); the card-number scan at the end covers the card
  // numbers.
  void ExpectNoSecretsOnDisk() {
    const std::filesystem::path fzIni = MapPath(FzIniPath);
    const std::filesystem::path keys = root_.File("etc/keys.ini");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.File(""))) {
      if (!entry.is_regular_file() || entry.path() == fzIni || entry.path() == keys) continue;
      if (entry.path().string().find("/gift-web") != std::string::npos) continue;
      std::string text;
      if (!ReadWholeFile(entry.path().string(), text)) continue;
      for (const char* secret : {kSession, "SESSION%2D0042", kAccess}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << entry.path();
      }
    }
    EXPECT_TRUE(FileExists(root_.File("events.log")));
  }

  int requests_ = 0;
};

std::string Card(const char* account) { return std::string("<ACCOUNT>") + account + "</ACCOUNT>"; }

TEST_F(GiftWebServerTest, EachOperationTravelsWithItsQueryAndStoresItsRow) {
  testing::GiftWebHost host(root_.File("gift-web"), R"({"answers": {
      "ISS": [{"lines": ["45|12.34", "T1|2712|0.00|12.34"]}],
      "QINQ": [{"lines": ["45|12.34", "Q|X|Y"]}],
      "*": [{"lines": ["45|15.97", "T2|2712|20.00|4.03"]}]}})");
  ASSERT_GT(host.Port(), 0);
  Install(host.Url());
  struct Case {
    const char* type;
    std::string elements;
    std::vector<std::string> parts;  // in the query
    bool recon;                      // the pair of the last approved row
    std::string balance;             // RESULT_BALANCE
    // The row: AMT, GIFT_BALANCEAMT and GIFT_PREVBALANCEAMT from the
    // answer's fields that the operation's layout reads, HOSTTRANSID.
    std::string amt, rowBalance, prevBalance, hostId;
  };
  const std::string tail = "<CLERK>CLERK-LONG-NAME</CLERK><REGISTER>REG-0001</REGISTER>";
  const std::vector<Case> cases = {
      {"GCISSUE", Card(kCard) + "<AMOUNT>12.34</AMOUNT><RECEIPT>R 1</RECEIPT>" + tail,
       {"OPCODE=ISS&ACT=6035710000001234&CID=CL1&AMT=12%2E34&SID=SESSION%2D0042&STR=ST%209&EMP=%2DLONG%2DNAME&EXT=R%201"
        "&D_TERM=REG%2D0001&D_DTIME="},
       false, "12.34", "1234", "1234", "0", "T1"},
      {"GCACTIVATE", Card(kCard) + "<AMOUNT>1.00</AMOUNT><RECEIPT>R2</RECEIPT>" + tail,
       {"OPCODE=ATV&ACT=6035710000001234&CID=CL1&SID=SESSION%2D0042&STR=ST%209&EMP="}, true, "15.97", "0", "1597",
       "", "T2"},
      {"GCREDEEM", Card(kCard) + "<AMOUNT>4.03</AMOUNT><RECEIPT>R3</RECEIPT>" + tail,
       {"OPCODE=RED&", "&AMT=4%2E03&", "&D_RCON=T2&D_RAMT=0&PAS="}, true, "15.97", "403", "1597", "2000", "T2"},
      {"GCADJUST", Card(kCard) + "<AMOUNT>1.00</AMOUNT><RECEIPT>R4</RECEIPT>" + tail, {"OPCODE=JADJ&", "&AMT=1%2E00&"},
       true, "15.97", "403", "1597", "2000", "T2"},
      {"GCQVVOID", Card(kCard) + "<BATCHNO>3</BATCHNO><BATCHREFNO>12</BATCHREFNO><ITEMNO>T2</ITEMNO><RECEIPT>R5</RECEIPT>" + tail, {"OPCODE=VOID&", "&ACD=T2&"}, true,
       "15.97", "403", "1597", "2000", "T2"},
      {"GCRETURN", Card(kCard) + "<AMOUNT>2.00</AMOUNT><RECEIPT>R6</RECEIPT>" + tail, {"OPCODE=MRET&", "&AMT=2%2E00&"},
       true, "15.97", "403", "1597", "2000", "T2"},
      {"GCBALANCE", Card(kCard) + tail, {"OPCODE=QINQ&", "&HCT=1&HLI=&SID=", "&STR=ST%209&D_RCON="}, true, "12.34", "0",
       "1234", "1234", ""},
      {"GCREPLACE", Card(kCard) + "<ACCOUNT_2ND>" + kCard2 + "</ACCOUNT_2ND><RECEIPT>R7</RECEIPT>" + tail,
       {"OPCODE=TFER&", "&HCT=1&TAC=6035710000005678&"}, true, "15.97", "403", "1597", "2000", "T2"},
      {"GCCOMBINE", Card(kCard) + "<ACCOUNT_2ND>" + kCard2 + "</ACCOUNT_2ND><RECEIPT>R8</RECEIPT>" + tail,
       {"OPCODE=COMB&", "&TAC=6035710000005678&"}, true, "15.97", "403", "1597", "2000", "T2"},
      {"GCMULTIISSUE",
       "<ACCOUNT>A1;A2</ACCOUNT><GIFTMULTIRANGE>R</GIFTMULTIRANGE><GIFTGROUPCOUNT>1</GIFTGROUPCOUNT>"
       "<GIFTACCOUNTCOUNT>2</GIFTACCOUNTCOUNT>"
       "<GIFTMULTIVALUE>1050</GIFTMULTIVALUE><RECEIPT>R9</RECEIPT>" + tail,
       {"OPCODE=MULT&ACT=A1&TAC=A2&CID=CL1&AMT=10%2E5&NBR=2&"}, true, "15.97", "0", "1597", "", "T2"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.type);
    const std::string answer = Request(c.type, c.elements);
    EXPECT_EQ(Element(answer, "RESULT_SUCCESS"), "T") << answer;
    EXPECT_EQ(Element(answer, "RESULT_BALANCE"), c.balance) << answer;
    const std::vector<testing::SeenQuery> seen = host.Queries();
    ASSERT_EQ(seen.size(), i + 1);
    const std::string& q = seen.back().query;
    EXPECT_EQ(seen.back().problems, "") << q;
    for (const std::string& part : c.parts) EXPECT_NE(q.find(part), std::string::npos) << part << " in " << q;
    EXPECT_EQ(q.find("&D_RCON=") != std::string::npos, c.recon) << q;
    EXPECT_EQ(q.substr(q.size() - 14), std::string("&PAS=") + kAccess);
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), i + 1);
    EXPECT_EQ(rows.back().code, "45");
    EXPECT_EQ(rows.back().amt, c.amt);
    EXPECT_EQ(rows.back().balance, c.rowBalance);
    EXPECT_EQ(rows.back().prevBalance, c.prevBalance);
    EXPECT_EQ(rows.back().hostId, c.hostId);
  }
  EXPECT_EQ(TQVEncrypt().DecryptString(Rows().front().account), kCard);
  const std::string log = Log();
  EXPECT_NE(log.find("Gift Card Issue Result :  45 - Approved"), std::string::npos);
  // The void's packet trace: the account masked, neither SID nor PAS.
  EXPECT_NE(log.find("Packet = OPCODE=VOID&ACT=XXXXXXXXXXXX1234&CID=CL1&ACD=T2&STR=ST%209&"), std::string::npos);

  // Refused before anything is sent: multi-issues by list or by count, and a
  // void whose sale has no row.
  const long long refNo = RefNo();
  for (const char* range : {"L", "C"}) {
    const std::string answer = Request("GCMULTIISSUE", "<ACCOUNT>A1;A2</ACCOUNT><GIFTMULTIRANGE>" + std::string(range) +
                                                           "</GIFTMULTIRANGE><GIFTGROUPCOUNT>1</GIFTGROUPCOUNT>"
                                                           "<GIFTACCOUNTCOUNT>2</GIFTACCOUNTCOUNT>"
                                                           "<GIFTMULTIVALUE>1050</GIFTMULTIVALUE>" + tail);
    EXPECT_EQ(Element(answer, "RESULT_SUCCESS"), "F") << answer;
    EXPECT_NE(Element(answer, "RESULT_DESCRIPTION").find("Please use Multi-Issue by Range."), std::string::npos)
        << answer;
  }
  const std::string voided =
      Request("GCVOID", Card(kCard) + "<AMOUNT>99.00</AMOUNT><ORIGINALRECEIPT>NONE</ORIGINALRECEIPT>" + tail);
  EXPECT_EQ(Element(voided, "RESULT_SUCCESS"), "F") << voided;
  EXPECT_EQ(Element(voided, "RESULT_DESCRIPTION"),
            "Gift Void Sale - Unable to locate ItemNo for item.  Void item using Quorlen Client.");
  EXPECT_EQ(host.Queries().size(), cases.size());
  EXPECT_EQ(Rows().size(), cases.size());
  EXPECT_EQ(RefNo(), refNo);
  ExpectNoSecretsOnDisk();
}

TEST_F(GiftWebServerTest, TheAnswersGiveTheResultAndTheRow) {
  struct Case {
    std::vector<std::string> lines;
    bool redeem;
    std::string success, balance, description, rowCode, rowBalance;
  };
  const std::vector<Case> cases = {
      {{"45|25.00", "T|X|20.00|5.00"}, false, "T", "25.00", "", "45", "2500"},
      {{"45|0.00", "T|X|20.00|5.00|||5.00"}, true, "T", "-5.00", "", "45", "0"},
      {{"45|0.00", "T|X|0.00|5.00|||5.00"}, true, "F", "<none>", "Insufficient funds.  $0.00 balance", "45", "0"},
      {{"7|", "T|X|1|2"}, false, "F", "<none>", "Data error", "7", ""},
      {{"202"}, false, "F", "<none>", "Account not found", "202", ""},
      {{""}, false, "F", "<none>", "Unknown response code - ", "", ""},
      {{"-45|1.00", "T|X|0.00|1.00"}, false, "T", "1.00", "", "45", "100"},
      {{"45|1,234.56", "T|X|0.00|1,234.56"}, false, "T", "1234.56", "", "45", "123456"},
      {{"45", "T|X|0.00|5.00"}, false, "T", "<none>", "", "45", ""},
      // An approval the row cannot be taken from: its outcome is unknown.
      {{"45|25.00"}, false, "F", "<none>",
       "OUTCOME UNKNOWN - the processor's answer was refused, the approved answer has no second line", "UNK", ""},
      {{"45|25.00", "T|X|20.00"}, false, "F", "<none>",
       "OUTCOME UNKNOWN - the processor's answer was refused, the approved answer's second line has 3 of its 4 fields",
       "UNK", ""},
      {{"45|25.00", "T|X|20.00|5.0x"}, false, "F", "<none>",
       "OUTCOME UNKNOWN - the processor's answer was refused, the approved answer's amount is not an amount", "UNK",
       ""},
  };
  std::string script = R"({"answers": {"*": [)";
  for (size_t i = 0; i < cases.size(); ++i) {
    script += i ? "," : "";
    script += R"({"lines": [)";
    for (size_t j = 0; j < cases[i].lines.size(); ++j) script += (j ? ",\"" : "\"") + cases[i].lines[j] + "\"";
    script += "]}";
  }
  testing::GiftWebHost host(root_.File("gift-web"), script + "]}}");
  ASSERT_GT(host.Port(), 0);
  Install(host.Url());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    const std::string answer = Request(c.redeem ? "GCREDEEM" : "GCISSUE",
                                       Card(kCard) + "<AMOUNT>5.00</AMOUNT><CLERK>C</CLERK><REGISTER>REG</REGISTER>");
    EXPECT_EQ(Element(answer, "RESULT_SUCCESS"), c.success) << answer;
    EXPECT_EQ(Element(answer, "RESULT_BALANCE"), c.balance) << answer;
    EXPECT_EQ(Element(answer, "RESULT_DESCRIPTION"), c.description.empty() ? Element(answer, "RESULT_DESCRIPTION")
                                                                           : c.description)
        << answer;
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), i + 1);
    EXPECT_EQ(rows.back().code, c.rowCode);
    EXPECT_EQ(rows.back().balance, c.rowBalance);
  }
}

// Every request that cannot be completed switches the link to the modem.
// One that never reached the processor (refused, a name that does not
// resolve, a certificate not trusted, a handshake never answered) is answered
// as not sent, keeps no row and gives its reference number back, whatever
// its kind; one that went out unanswered keeps a row of unknown outcome.
TEST_F(GiftWebServerTest, FailuresAreNotSentOrOfUnknownOutcomeAndSwitchToTheModem) {
  testing::GiftWebHost host(root_.File("gift-web"), R"({"answers": {"*": [
      {"fail": "status", "status": 500}, {"fail": "stall", "stall_seconds": 30}, {"fail": "status", "status": 500}]}})");
  testing::GiftWebHost untrusted(root_.File("gift-web-untrusted"), "{}", true);
  ASSERT_GT(host.Port(), 0);
  ASSERT_GT(untrusted.Port(), 0);
  Install(host.Url());
  const testing::ClosedPort closed;
  testing::ClosedPort silent;
  ASSERT_TRUE(silent.TakeConnections());
  const std::string refused = "https://localhost:" + std::to_string(closed.Port()) + "/fz";
  const std::string issue = Card(kCard) + "<AMOUNT>5.00</AMOUNT><CLERK>C</CLERK>";
  const std::string redeem = Card(kCard) + "<AMOUNT>4.03</AMOUNT><CLERK>C</CLERK><RECEIPT>R3</RECEIPT>";
  const std::string voided = Card(kCard) + "<BATCHNO>3</BATCHNO><BATCHREFNO>12</BATCHREFNO><ITEMNO>T2</ITEMNO>"
                                           "<CLERK>C</CLERK><RECEIPT>R5</RECEIPT>";
  struct Case {
    const char* name;
    std::string url;
    const char* type;
    const std::string& elements;
    std::string secondary;  // the primary is "IP"
    bool swapped;
    bool sent;  // the request may have reached the processor
  };
  const std::vector<Case> cases = {
      {"refused issue", refused, "GCISSUE", issue, "MODEM", true, false},
      {"refused redemption", refused, "GCREDEEM", redeem, "MODEM", true, false},
      {"refused void", refused, "GCQVVOID", voided, "MODEM", true, false},
      {"refused, IP/IP", refused, "GCREDEEM", redeem, "IP", false, false},
      {"unresolvable", "https://quorlen-gift.invalid/fz", "GCREDEEM", redeem, "MODEM", true, false},
      {"untrusted", untrusted.Url(), "GCREDEEM", redeem, "MODEM", true, false},
      {"handshake never answered", "https://localhost:" + std::to_string(silent.Port()) + "/fz", "GCREDEEM", redeem,
       "MODEM", true, false},
      {"status 500", host.Url(), "GCISSUE", issue, "MODEM", true, true},
      {"stall", host.Url(), "GCREDEEM", redeem, "MODEM", true, true},
      {"IP/IP", host.Url(), "GCISSUE", issue, "IP", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect(c.url, "IP", c.secondary, 1);
    const long long before = RefNo();
    const std::size_t rows = Rows().size();
    const std::string answer = Request(c.type, c.elements);
    EXPECT_EQ(Element(answer, "RESULT_SUCCESS"), "F") << answer;
    const std::string description = Element(answer, "RESULT_DESCRIPTION");
    EXPECT_EQ(description, c.sent ? WithOutcomeUnknown("HTTPS Error") : WithNotSent("HTTPS Error")) << answer;
    EXPECT_EQ(OutcomeOf(false, Element(answer, "RESULT_APPROVALCODE"), description),
              c.sent ? TOutcome::Unknown : TOutcome::NotSent)
        << answer;
    EXPECT_EQ(ClerkRefusalText(OutcomeOf(false, "", description), description, "", TClerkPage::Gift).find("Declined"),
              std::string::npos);
    EXPECT_EQ(CommTypes(), c.swapped ? "MODEM/IP" : "IP/" + c.secondary);
    EXPECT_EQ(RefNo(), c.sent ? before + 1 : before);
    ASSERT_EQ(Rows().size(), rows + (c.sent ? 1 : 0));
    if (c.sent) {
      EXPECT_EQ(Rows().back().code, kOutcomeUnknownCode);
    }
  }
  EXPECT_EQ(host.Queries().size(), 3u);
  EXPECT_TRUE(untrusted.Queries().empty());
  const std::string log = Log();
  EXPECT_NE(log.find("HTTPSDownloadToList error - -1000|Error connecting to processor ("), std::string::npos);
  EXPECT_NE(log.find("Gift Card Redemption Result :  1000 - HTTPS Error - not sent"), std::string::npos) << log;
  EXPECT_NE(log.find("the processor's outcome is unknown; reference number"), std::string::npos);
  EXPECT_EQ(log.find("PAS="), std::string::npos);
  ExpectNoSecretsOnDisk();
}

// The processor out of reach over the web and its modem back-up's host not
// answering, one number set: the back-up's answer says what the modem said,
// as a request that reached no processor (the clerk's "not sent"), never a
// fault of the settings or a text nobody wrote.
TEST_F(GiftWebServerTest, TheModemBackUpOfAnUnreachableProcessorAnswersInTheModemsWords) {
  ::setenv(kLinkWindowsVariable, testing::kEndToEndLinkWindows, 1);
  testing::SimulatedModem modem(root_.File("gift-modem"), R"({"guard": 0.05, "numbers": {"5550200": [
      {"outcome": "no answer"}]}})");
  ASSERT_TRUE(modem.Running());
  modem.AddLine("USR Modem");
  const testing::ClosedPort closed;
  Install("https://localhost:" + std::to_string(closed.Port()) + "/fz", modem.Device());
  TMemIniFile gift(MapPath(FzIniPath));
  gift.WriteString("PHONE NUMBERS", "CCAUTHSECONDARY", "");
  ASSERT_TRUE(gift.UpdateFile());

  const std::string web = Request("GCISSUE", Card(kCard) + "<AMOUNT>5.00</AMOUNT><CLERK>C</CLERK>");
  EXPECT_EQ(Element(web, "RESULT_DESCRIPTION"), WithNotSent("HTTPS Error")) << web;
  ASSERT_EQ(CommTypes(), "MODEM/IP");
  const long long before = RefNo();
  const std::string backUp = Request("GCISSUE", Card(kCard) + "<AMOUNT>5.00</AMOUNT><CLERK>C</CLERK>");
  ::unsetenv(kLinkWindowsVariable);
  EXPECT_EQ(Element(backUp, "RESULT_SUCCESS"), "F") << backUp;
  // FennickCom's text of a call nobody answered, under its code of a link that reached no host.
  EXPECT_TRUE(Element(backUp, "RESULT_DESCRIPTION").starts_with("No response from host")) << backUp;
  EXPECT_NE(Log().find("Result :  H35 - No response from host"), std::string::npos) << Log();
  EXPECT_EQ(OutcomeOf(false, "H35", Element(backUp, "RESULT_DESCRIPTION")), TOutcome::NotSent);
  EXPECT_EQ(OutcomeOf(false, "", Element(backUp, "RESULT_DESCRIPTION")), TOutcome::NotSent);
  EXPECT_EQ(modem.Dials(), std::vector<std::string>{"5550200"});
  // Nothing reached the processor: the reference number is given back.
  EXPECT_EQ(RefNo(), before);
  EXPECT_EQ(Log().find("No extended error description available"), std::string::npos) << Log();
}

}  // namespace
// A day of one gift card at the simulated processor, which keeps its
// balance and gives each transaction an id of its own: every answer and row
// holds the amounts of the day.
TEST_F(GiftWebServerTest, ACardsDayKeepsItsBalanceAndItsAmounts) {
  testing::GiftWebHost host(root_.File("gift-web"), R"({"ledger": true})");
  ASSERT_GT(host.Port(), 0);
  Install(host.Url());
  const auto request = [this](const char* type, const char* amount) {
    return Request(type, Card(kCard) + "<AMOUNT>" + amount + "</AMOUNT><CLERK>C</CLERK><REGISTER>REG</REGISTER>");
  };
  struct Step {
    const char* type;
    const char* amount;
    const char* balance;
  } steps[] = {{"GCISSUE", "25.00", "25.00"}, {"GCREDEEM", "10.00", "15.00"}, {"GCRETURN", "2.50", "17.50"},
               {"GCBALANCE", "0.00", "17.50"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.type);
    const std::string answer = request(step.type, step.amount);
    EXPECT_EQ(Element(answer, "RESULT_SUCCESS"), "T") << answer;
    EXPECT_EQ(Element(answer, "RESULT_BALANCE"), step.balance) << answer;
  }
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  const std::vector<std::vector<std::string>> expected = {
      {"45", "2500", "2500", "0", "T1"}, {"45", "1000", "1500", "2500", "T2"}, {"45", "250", "1750", "1500", "T3"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((std::vector<std::string>{rows[i].code, rows[i].amt, rows[i].balance, rows[i].prevBalance,
                                        rows[i].hostId}),
              expected[i]);
  }
}

// A redemption voided by the QV void is voided once: the host would take a
// second void and answer it approved, so a second QV void of it (or a void
// found by look-up) is refused before any query goes, and no reference
// number is used up.
TEST_F(GiftWebServerTest, AQvVoidOfARedemptionAlreadyVoidedIsRefusedUnsent) {
  testing::GiftWebHost host(root_.File("gift-web"), R"({"ledger": true})");
  ASSERT_GT(host.Port(), 0);
  Install(host.Url());
  const std::string tail = "<CLERK>C</CLERK><REGISTER>REG</REGISTER>";
  ASSERT_EQ(Element(Request("GCISSUE", Card(kCard) + "<AMOUNT>25.00</AMOUNT>" + tail), "RESULT_SUCCESS"), "T");
  ASSERT_EQ(Element(Request("GCREDEEM", Card(kCard) + "<AMOUNT>10.00</AMOUNT><RECEIPT>R1</RECEIPT>" + tail),
                    "RESULT_SUCCESS"),
            "T");
  const std::string qvVoid =
      Card(kCard) + "<BATCHNO>1</BATCHNO><BATCHREFNO>2</BATCHREFNO><ITEMNO>T2</ITEMNO><RECEIPT>R2</RECEIPT>" + tail;
  const std::string first = Request("GCQVVOID", qvVoid);
  EXPECT_EQ(Element(first, "RESULT_SUCCESS"), "T") << first;
  const std::size_t queries = host.Queries().size();
  const std::size_t rows = Rows().size();
  const long long refNo = RefNo();
  const std::string again[] = {
      Request("GCQVVOID", qvVoid),
      Request("GCVOID", Card(kCard) + "<AMOUNT>10.00</AMOUNT><ORIGINALRECEIPT>R1</ORIGINALRECEIPT>" + tail),
  };
  for (const std::string& answer : again) {
    EXPECT_EQ(Element(answer, "RESULT_SUCCESS"), "F") << answer;
    EXPECT_EQ(Element(answer, "RESULT_DESCRIPTION"), kOriginalAlreadyVoided) << answer;
  }
  EXPECT_EQ(host.Queries().size(), queries);
  EXPECT_EQ(Rows().size(), rows);
  EXPECT_EQ(RefNo(), refNo);
}

}  // namespace quorlen

namespace quorlen {
namespace {

// A redemption over TCP whose query the processor took and never answered,
// cut short by a kill of the server: at the next start it is a row of unknown
// outcome, audited and traced with the card masked, and nothing is sent again.
TEST_F(GiftWebServerTest, ATcpRedemptionCutShortByAKilledServerIsKeptAsUnknown) {
  testing::GiftWebHost host(root_.File("gift-web"), R"({"answers": {"*": [{"fail": "stall", "stall_seconds": 60}]}})");
  ASSERT_GT(host.Port(), 0);
  Install(host.Url());
  Connect(host.Url(), "IP", "MODEM", 60);
  const int fd = testing::ConnectWhenListening(Port());
  ASSERT_GE(fd, 0);
  const std::string request =
      "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>GCREDEEM</TRANSACTIONTYPE>" + Card(kCard) +
      "<AMOUNT>7.25</AMOUNT><CLERK>C</CLERK><REGISTER>REG</REGISTER><MERCHANTID>000000000001</MERCHANTID>"
      "<MARKETTYPE>R</MARKETTYPE></TRANSACTION></QVTRANSACTION>\x04";
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  ASSERT_TRUE(Eventually([&] { return host.Queries().size() == 1; }));
  ASSERT_EQ(::kill(server_, SIGKILL), 0);
  ::waitpid(server_, nullptr, 0);
  server_ = -1;
  ::close(fd);

  LaunchServer();
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].code, "UNK");
  EXPECT_EQ(rows[0].amt, "725");
  EXPECT_EQ(TQVEncrypt().DecryptString(rows[0].account), kCard);
  EXPECT_EQ(host.Queries().size(), 1u) << "nothing sent again";
  const std::string unknown =
      "OUTCOME UNKNOWN - the program ended during the host call (XXXXXXXXXXXX1234 - 725 - Gift Redeem)";
  std::string audit;
  (void)ReadWholeFile(root_.File("events.log"), audit);
  EXPECT_NE(audit.find(unknown), std::string::npos) << audit;
  EXPECT_NE(Log().find(unknown), std::string::npos);
  EXPECT_EQ(audit.find(kCard), std::string::npos);
}

// The same redemption dropped as a request file: at the next start the row of
// unknown outcome the stop left answers the point of sale, as the row says.
TEST_F(GiftWebServerTest, ARedemptionFileCutShortByAKilledServerIsAnsweredFromItsRowAtTheNextStart) {
  testing::GiftWebHost host(root_.File("gift-web"), R"({"answers": {"*": [{"fail": "stall", "stall_seconds": 60}]}})");
  ASSERT_GT(host.Port(), 0);
  Install(host.Url());
  Connect(host.Url(), "IP", "MODEM", 60);
  WriteRequest(kMerchant + "CUT.QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>GCREDEEM"
                                      "</TRANSACTIONTYPE>" + Card(kCard) + "<AMOUNT>7.25</AMOUNT></TRANSACTION>"
                                      "</QVTRANSACTION>");
  ASSERT_TRUE(Eventually([&] { return host.Queries().size() == 1; })) << Log();
  ASSERT_EQ(::kill(server_, SIGKILL), 0);
  ::waitpid(server_, nullptr, 0);
  server_ = -1;

  LaunchServer();
  const std::string answer = Answer(kMerchant + "CUT.QVA");
  EXPECT_EQ(Element(answer, "RESULT_SUCCESS"), "F") << answer;
  EXPECT_EQ(Element(answer, "RESULT_DESCRIPTION").rfind(kOutcomeUnknownText, 0), 0u) << answer;
  EXPECT_NE(Log().find("is answered from its stored row"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("does not agree"), std::string::npos) << Log();
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].code, "UNK");
  EXPECT_EQ(host.Queries().size(), 1u) << "nothing sent again";
}

}  // namespace
}  // namespace quorlen
