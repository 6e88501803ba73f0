// The real QorlnSrv with both modem processors on one simulated modem: the
// first processor's host (tests/peers/tarnwell_host.py) and the gift-card host
// (tests/peers/gift_host.py) on their own numbers, the real KdrCom and
// FennickCom started on demand through the local-server layer. Gift requests
// travel through the gift link into FennickCom, to the host and back as the
// answer file and the row FennickCom stored.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/com/link_failures.h"
#include "common/com/outcome_words.h"
#include "common/store/original_rule.h"
#include "common/store/qv_database.h"
#include "common/store/call_journal.h"
#include "common/store/link_row_writers.h"
#include "linkservers/link/link_windows.h"
#include "platform/fd_io.h"
#include "platform/ini_file.h"
#include "platform/logged_text.h"
#include "platform/system_root.h"
#include "server/installation/default_installation.h"
#include "server/processors/base/link_restart.h"
#include "tests/support/end_to_end_link_windows.h"
#include "tests/support/held_database_lock.h"
#include "tests/support/json_text.h"
#include "tests/support/real_server.h"
#include "tests/support/simulated_modem.h"

namespace quorlen {
namespace {

using testing::JsonQuoted;

constexpr char kFS = 0x1C;
constexpr const char* kTwlNumber = "5550100";
constexpr const char* kGiftNumber = "5550200";
constexpr const char* kCard = "6035710000001234";
const std::string kMerchant = "Quorlen/Transactions/Merchant1/";

std::string WithFS(std::string text) {
  for (char& c : text) {
    if (c == '|') c = kFS;
  }
  return text;
}

std::string Shown(std::string text) {
  for (char& c : text) {
    if (c == kFS) c = '|';
  }
  return text;
}

std::string FromHex(const std::string& hex) {
  std::string text;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return text;
}

// The gift host's answer to a stored-value request: its code, the response
// code, host transaction id H123 and the balance and amount as given, and
// after the result group the field and the place-holder of an absent group
// that some layouts read (an answer without them is not whole).
std::string GiftAnswer(const std::string& code, const std::string& responseCode, const std::string& balance,
                       const std::string& amount) {
  const std::string head = "0085A0110 |FZ|" + code + responseCode + "CLIENT1|0001|12|19991231235959" + "1|2|3|||" +
                           std::string(9, ' ') + "0000";
  const std::string rest = code == "0110" ? "H9|" + balance + "|4000+|" + amount + "|F5|F6|"
                                          : std::string("S") + kCard + "|RD1|1500|" + std::string(6, ' ') + "H123|" +
                                                balance + "|1000+|" + amount + "|F5|F6|F7|00";
  return WithFS(head + rest);
}

// The first processor's approval of a sale.
std::string TwlApproval() {
  const std::string fs(1, kFS);
  return "L1" + fs + "AP" + fs + "0012" + fs + "0003" + fs + "1050" + fs + "061208134501000" + fs + "Y" + fs +
         "12345" + fs + "1050" + fs + fs + "aAb1234567890" + fs + fs + "M";
}

std::string Call(const std::string& host, const std::string& options) {
  return R"({"outcome": "connect", "host": ")" + host + R"(", "options": )" + options + "}";
}

class GiftServerTest : public testing::RealServerTest {
 protected:
  void SetUp() override {
    RealServerTest::SetUp();
    ::setenv(kLinkWindowsVariable, testing::kEndToEndLinkWindows, 1);
  }
  void TearDown() override {
    RealServerTest::TearDown();
    modem_.reset();
    std::filesystem::remove_all(PeerFolder());
    ::unsetenv(kLinkWindowsVariable);
  }

  // The default installation with both processors behind one simulated modem:
  // the first processor's host approves, the gift host's n-th call answers
  // with giftAnswers[n] ({code, answer} pairs); both servers registered.
  void Install(const std::vector<std::pair<std::string, std::string>>& giftAnswers, int kdrHoldLine = 0) {
    PrepareDefaultInstallation(installation_);
    std::string giftCalls;
    for (const auto& [code, answer] : giftAnswers) {
      // A code of "" stands for a call given as it is (a busy line, say). The
      // host echoes each request's own register, numbers, card and amount in
      // the answer given.
      giftCalls += (giftCalls.empty() ? "" : ", ") +
                   (code.empty() ? answer
                                 : Call("gift_host", "{\"mirror\": true, \"answers\": {" + JsonQuoted(code) + ": " +
                                                         JsonQuoted(answer) + "}}"));
    }
    modem_ = std::make_unique<testing::SimulatedModem>(
        PeerFolder(), std::string(R"({"guard": 0.05, "numbers": {")") + kTwlNumber + "\": [" +
                                Call("tarnwell_host", "{\"default\": " + JsonQuoted(TwlApproval()) + "}") + "], \"" +
                                kGiftNumber + "\": [" + giftCalls + "]}}");
    ASSERT_TRUE(modem_->Running());
    modem_->AddLine("USR Modem");
    TDefaultFirstProcessor link;
    link.device = modem_->Device();
    link.phoneNumber = kTwlNumber;
    link.lineName = "USR Modem";
    PrepareDefaultFirstProcessor(link);
    TDefaultGiftProcessor gift;
    gift.device = modem_->Device();
    gift.phoneNumber = kGiftNumber;
    gift.lineName = "USR Modem";
    PrepareDefaultGiftProcessor(gift);
    TMemIniFile merchant(MapPath("C:\\TWL\\DezOri.INI"));
    merchant.WriteString("MODEM SETTINGS", "HOLDLINETIME", std::to_string(kdrHoldLine));
    merchant.WriteString("MODEM SETTINGS", "DIALATTEMPTS", "1");
    ASSERT_TRUE(merchant.UpdateFile());
    for (const char* program : {QUORLEN_KDRCOM_PATH, QUORLEN_FENNICKCOM_PATH}) {
      const pid_t registration = testing::Start({program, "/RegServer"}, root_.File("register.out"));
      ASSERT_EQ(testing::WaitExit(registration), 0);
    }
    training_ = false;
    StartKeyService();
    LaunchServer();
  }

  static void SetGiftCounters(int batchNo, int refNo) {
    TMemIniFile ini(MapPath("C:\\Quorlen\\QorlnSrv.ini"));
    ini.WriteInteger("GIFTCARD", "GIFTBATCHNO", batchNo);
    ini.WriteInteger("GIFTCARD", "GIFTBATCHREFNO", refNo);
    ASSERT_TRUE(ini.UpdateFile());
  }
  static std::string GiftCounter(const char* key) {
    return TMemIniFile(MapPath("C:\\Quorlen\\QorlnSrv.ini")).ReadString("GIFTCARD", key, "");
  }

  // Sends one XML request of the type with the elements and gives the answer.
  // `limit`: how long the answer may take (a silent host is given up only
  // after FennickCom's exchange bound).
  std::string Request(const std::string& name, const std::string& type, const std::string& elements,
                      std::chrono::seconds limit = std::chrono::seconds(15)) {
    WriteRequest(kMerchant + name + ".QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>" +
                                                type + "</TRANSACTIONTYPE>" + elements +
                                                "</TRANSACTION></QVTRANSACTION>");
    (void)Eventually([&] { return FileExists(root_.File(kMerchant + name + ".QVA")); }, limit);
    return Answer(kMerchant + name + ".QVA");
  }

  // The gift messages the host received, with FS as "|".
  std::vector<std::string> GiftMessages() const {
    std::vector<std::string> messages;
    for (const std::string& hex : modem_->Details("message")) {
      const std::string text = Shown(FromHex(hex));
      if (text.find("|FZ|") != std::string::npos) messages.push_back(text);
    }
    return messages;
  }

  // The newest gift row's column.
  static std::string Stored(const std::string& column) {
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    database.ExecWaiting("select " + column + " from QVTRANSACTION where QVPROCESSOR = 3 order by QVID desc");
    return database.Next() ? database.Column(1).AsString() : "<no row>";
  }

  // A redemption the host holds 3 s before it approves it (the next is
  // approved with "0047"), written as the point of sale does; its card
  // element for the requests that follow.
  std::string CutRedemption() {
    Install({{"", Call("gift_host", "{\"mirror\": true, \"answers\": {\"0103\": " +
                                        JsonQuoted(GiftAnswer("0103", "0046", "1000+", "1000+")) + "}, \"slow\": 3}")},
             {"0103", GiftAnswer("0103", "0047", "0+", "1000+")}});
    const std::string card = std::string("<ACCOUNT>") + kCard + "</ACCOUNT>";
    WriteRequest(kMerchant + "CUT.QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>"
                                        "GCREDEEM</TRANSACTIONTYPE>" + card + "<AMOUNT>10.00</AMOUNT>"
                                        "</TRANSACTION></QVTRANSACTION>");
    return card;
  }

  // The gift rows, oldest first: "result/amount/type".
  static std::vector<std::string> GiftRows() {
    TQVDatabase rows(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    rows.ExecWaiting(
        "select RESULTCODE || '/' || AMT || '/' || TRANTYPE from QVTRANSACTION where QVPROCESSOR = 3 order by QVID");
    std::vector<std::string> stored;
    while (rows.Next()) stored.push_back(rows.Column(1).AsString());
    return stored;
  }

  // The simulated hosts see card numbers as the real ones do: their folder
  // lies beside the system root, outside the scan of what the system stores.
  std::string PeerFolder() const { return root_.Path() + "-peer"; }

  std::unique_ptr<testing::SimulatedModem> modem_;
};

std::string Element(const std::string& answer, const std::string& name) {
  const std::size_t open = answer.find("<" + name + ">");
  if (open == std::string::npos) return "<none>";
  const std::size_t from = open + name.size() + 2;
  return answer.substr(from, answer.find("</" + name + ">", from) - from);
}

TEST_F(GiftServerTest, ATableOfGiftRequestsThroughFennickComAndTheModem) {
  struct Case {
    const char* name;
    const char* type;
    std::string elements;
    const char* code;
    std::string answer;
    // The expected start of the host message after the date and time:
    // batch|reference|sales person|recon id|recon amount|
    std::string registerSent;
    std::string afterDate;
    std::string accountGroup;  // a piece of the account and amount group, or empty
    std::string success;
    std::string approvalCode;
    std::string description;
    std::string balance;
  };
  const std::string card = std::string("<ACCOUNT>") + kCard + "</ACCOUNT>";
  const std::vector<Case> cases = {
      {"issue", "GCISSUE",
       card + "<AMOUNT>20.00</AMOUNT><CLERK>123456789012</CLERK><REGISTER>ABCDEFGHIJ</REGISTER>"
              "<RECEIPT>RCPT 1</RECEIPT>",
       "0101", GiftAnswer("0101", "0045", "1597+", "2000+"), "CDEFGHIJ", "1|1|3456789012|||",
       std::string(kCard) + "|RCPT 1|2000|", "T", "0045", "Approved", "15.97"},
      {"activate", "GCACTIVATE", card + "<AMOUNT>5.00</AMOUNT><CLERK>C1</CLERK>", "0102",
       GiftAnswer("0102", "0046", "500+", "500+"), "", "1|2|C1|H123|2000|", "", "T", "0046",
       "Approved with additional balance (0046)", "5.00"},
      {"purchase of 0+ against a zero balance", "GCREDEEM", card + "<AMOUNT>5.00</AMOUNT>", "0103",
       GiftAnswer("0103", "0045", "0+", "0+"), "", "1|3||H123|500|", std::string(kCard) + "||500|", "F", "0045",
       "Insufficient funds.  $0.00 balance", ""},
      {"adjustment", "GCADJUST", card + "<AMOUNT>2.50</AMOUNT><GIFTADJUSTMETHOD>1</GIFTADJUSTMETHOD>", "0111",
       GiftAnswer("0111", "0045", "750+", "250+"), "", "1|4||H123|0|", "", "T", "0045", "Approved", "7.50"},
      {"return", "GCRETURN", card + "<AMOUNT>1.00</AMOUNT>", "0106", GiftAnswer("0106", "0045", "850+", "100+"), "",
       "1|5||H123|250|", std::string(kCard) + "||100|", "T", "0045", "Approved", "8.50"},
      {"balance", "GCBALANCE", card, "0104", GiftAnswer("0104", "0045", "850+", "0+"), "", "1|6||H123|100|",
       std::string(kCard) + "||0|", "T", "0045", "Approved", "8.50"},
      {"replace", "GCREPLACE", card + "<ACCOUNT_2ND>6035710000005678</ACCOUNT_2ND>", "0108",
       GiftAnswer("0108", "0045", "850+", "0+"), "", "1|7||H123|0|", "", "T", "0045", "Approved", "8.50"},
      {"combine", "GCCOMBINE", card + "<ACCOUNT_2ND>6035710000005678</ACCOUNT_2ND>", "0109",
       GiftAnswer("0109", "0044", "850+", "0+"), "", "1|8||H123|0|", "", "F", "0044", "Cannot void (0044)", ""},
      {"multi-issue with value", "GCMULTIISSUE",
       card + "<GIFTMULTIRANGE>R</GIFTMULTIRANGE><GIFTGROUPCOUNT>1</GIFTGROUPCOUNT>"
              "<GIFTACCOUNTCOUNT>2</GIFTACCOUNTCOUNT><GIFTMULTIVALUE>1000</GIFTMULTIVALUE>",
       "0114", GiftAnswer("0114", "0048", "1000+", "2000+"), "", "1|9||H123|0|", "", "T", "0048",
       "Approved multiple issuance (0048)", "10.00"},
      {"QV void", "GCQVVOID", card + "<AMOUNT>1.00</AMOUNT><BATCHNO>1</BATCHNO><BATCHREFNO>5</BATCHREFNO>"
                                     "<ITEMNO>H123</ITEMNO>",
       "0105", GiftAnswer("0105", "0045", "0+", "100+"), "", "1|10||H123|2000|", "", "T", "0045", "Approved",
       "0.00"},
  };
  std::vector<std::pair<std::string, std::string>> answers;
  for (const Case& c : cases) answers.emplace_back(c.code, c.answer);
  Install(answers);
  SetGiftCounters(1, 0);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string answer = Request("GIFT" + std::to_string(i), c.type, c.elements);
    EXPECT_EQ(Element(answer, "RESULT_SUCCESS"), c.success) << answer;
    // A decline's answer carries no approval code; the stored row has the host's.
    EXPECT_EQ(c.success == "T" ? Element(answer, "RESULT_APPROVALCODE") : Stored("RESULTCODE"), c.approvalCode)
        << answer;
    EXPECT_EQ(Element(answer, "RESULT_DESCRIPTION"), c.description) << answer;
    if (!c.balance.empty()) {
      EXPECT_EQ(Element(answer, "RESULT_BALANCE"), c.balance) << answer;
    }
    // The reference number was raised and saved before the call.
    EXPECT_EQ(GiftCounter("GIFTBATCHREFNO"), std::to_string(i + 1));

    const std::vector<std::string> messages = GiftMessages();
    ASSERT_EQ(messages.size(), i + 1);
    const std::string& sent = messages.back();
    const std::string reg = c.registerSent.empty() ? "[^|]*" : c.registerSent;
    const std::regex head(std::string("\\|FZ\\|") + c.code + "0000CLIENT1\\|0001\\|" + reg +
                          "\\|[0-9]{14}(.*)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(sent, match, head)) << sent;
    EXPECT_EQ(match[1].str().substr(0, c.afterDate.size()), c.afterDate) << sent;
    if (!c.accountGroup.empty()) {
      EXPECT_NE(sent.find(c.accountGroup), std::string::npos) << sent;
    }
    // Each request its own call: a request that came before FennickCom had
    // ended the call would be sent on it, where the simulated host, which
    // answers once per call, says nothing.
    EXPECT_TRUE(Eventually([&] { return modem_->Details("hangup").size() >= i + 1; }));
  }
  EXPECT_NE(Log().find("Gift Card Issue- Contacting Processor..."), std::string::npos);
  EXPECT_NE(Log().find("Gift Card Multiple With Value Result :  0048"), std::string::npos);
  EXPECT_EQ(Log().find(kCard), std::string::npos);

  // The QV void of a transaction voided already is refused before the call:
  // the host would take it again. Nothing is sent, no reference number used.
  const Case& qvVoid = cases.back();
  const std::string again = Request("GIFTAGAIN", qvVoid.type, qvVoid.elements);
  EXPECT_EQ(Element(again, "RESULT_SUCCESS"), "F") << again;
  EXPECT_EQ(Element(again, "RESULT_DESCRIPTION"), kOriginalAlreadyVoided) << again;
  EXPECT_EQ(GiftMessages().size(), cases.size());
  EXPECT_EQ(GiftCounter("GIFTBATCHREFNO"), std::to_string(cases.size()));
}


TEST_F(GiftServerTest, ARedemptionFennickComHadToSpoolIsAnsweredApprovedAndLandsOnce) {
  // The host answers a moment late, so that the lock is held before FennickCom stores.
  Install({{"", Call("gift_host", "{\"mirror\": true, \"answers\": {\"0103\": " +
                                      JsonQuoted(GiftAnswer("0103", "0045", "1597+", "1050+")) + "}, \"slow\": 1}")},
           {"0103", GiftAnswer("0103", "0045", "597+", "1000+")}});
  const std::string card = std::string("<ACCOUNT>") + kCard + "</ACCOUNT>";
  const std::string database = MapPath("C:\\Quorlen\\History\\tran.qdb");
  std::string answer;
  {
    WriteRequest(kMerchant + "LOCKED.QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>"
                                           "GCREDEEM</TRANSACTIONTYPE>" + card + "<AMOUNT>10.50</AMOUNT>"
                                           "</TRANSACTION></QVTRANSACTION>");
    ASSERT_TRUE(Eventually([&] { return !GiftMessages().empty(); }));
    // Another process holds the database past FennickCom's busy wait and the server's.
    testing::HeldDatabaseLock lock(database);
    ASSERT_TRUE(Eventually([&] { return FileExists(root_.File(kMerchant + "LOCKED.QVA")); },
                           std::chrono::seconds(120)));
    answer = Answer(kMerchant + "LOCKED.QVA");
  }
  EXPECT_EQ(Element(answer, "RESULT_SUCCESS"), "T") << answer;
  EXPECT_EQ(Element(answer, "RESULT_APPROVALCODE"), "0045") << answer;
  EXPECT_EQ(Element(answer, "RESULT_BALANCE"), "15.97") << answer;
  EXPECT_NE(Log().find("the host's answer is stored later"), std::string::npos) << Log();

  // The lock has gone: the next redemption brings the spooled row in first, once.
  const std::string next = Request("NEXT", "GCREDEEM", card + "<AMOUNT>10.00</AMOUNT>");
  EXPECT_EQ(Element(next, "RESULT_BALANCE"), "5.97") << next;
  TQVDatabase rows(database);
  rows.ExecWaiting("select AMT || '/' || GIFT_BALANCEAMT from QVTRANSACTION where QVPROCESSOR = 3 order by QVID");
  std::vector<std::string> stored;
  while (rows.Next()) stored.push_back(rows.Column(1).AsString());
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_NE(stored[0].find("1597"), std::string::npos) << stored[0];
  EXPECT_NE(stored[1].find("597"), std::string::npos) << stored[1];
}

// FennickCom ended while idle and while in its busy wait: it is started
// again for the next request, and the approval it spooled before it ended
// reaches the point of sale and is stored once.
TEST_F(GiftServerTest, AFennickComThatEndedIsStartedAgainAndLosesNoApproval) {
  Install({{"0103", GiftAnswer("0103", "0045", "2000+", "1000+")},
           {"", Call("gift_host", "{\"mirror\": true, \"answers\": {\"0103\": " +
                                      JsonQuoted(GiftAnswer("0103", "0046", "1000+", "1000+")) + "}, \"slow\": 1}")},
           {"0103", GiftAnswer("0103", "0047", "0+", "1000+")}});
  const std::string card = std::string("<ACCOUNT>") + kCard + "</ACCOUNT>";
  const std::string database = MapPath("C:\\Quorlen\\History\\tran.qdb");
  EXPECT_EQ(Element(Request("FIRST", "GCREDEEM", card + "<AMOUNT>10.00</AMOUNT>"), "RESULT_APPROVALCODE"), "0045");
  testing::KillProgramsOfThisRoot("FennickCom");
  WriteRequest(kMerchant + "KILLED.QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>"
                                         "GCREDEEM</TRANSACTIONTYPE>" + card + "<AMOUNT>10.00</AMOUNT>"
                                         "</TRANSACTION></QVTRANSACTION>");
  // The message comes from a FennickCom started again: as long as a start.
  ASSERT_TRUE(Eventually([&] { return GiftMessages().size() == 2; }, testing::kServerStartLimit));
  {
    testing::HeldDatabaseLock lock(database);
    ASSERT_TRUE(Eventually([&] { return !LinkServerSpool(TLinkServer::FennickCom).Empty(); },
                           std::chrono::seconds(60)))
        << Log();
    testing::KillProgramsOfThisRoot("FennickCom");
  }
  const std::string killed = Answer(kMerchant + "KILLED.QVA");
  EXPECT_EQ(Element(killed, "RESULT_APPROVALCODE"), "0046") << killed;
  EXPECT_EQ(Element(Request("LAST", "GCREDEEM", card + "<AMOUNT>10.00</AMOUNT>"), "RESULT_APPROVALCODE"), "0047");
  EXPECT_NE(Log().find("FennickCom has ended; it is started again"), std::string::npos) << Log();
  TQVDatabase rows(database);
  rows.ExecWaiting("select GIFT_BALANCEAMT from QVTRANSACTION where QVPROCESSOR = 3 order by QVID");
  std::vector<std::string> stored;
  while (rows.Next()) stored.push_back(rows.Column(1).AsString());
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_NE(stored[0].find("2000"), std::string::npos) << stored[0];
  EXPECT_NE(stored[1].find("1000"), std::string::npos) << stored[1];
  EXPECT_EQ(stored[2].find("1000"), std::string::npos) << stored[2];
  EXPECT_EQ(GiftMessages().size(), 3u);
}

// The server killed while FennickCom waits for the gift host: FennickCom
// carries on, stores the redemption as the host approved it under the request
// line's identity, and the server started again answers the point of sale
// from that row, its balance included; nothing goes to the host twice.
TEST_F(GiftServerTest, AServerKilledWhileFennickComWaitsAnswersFromTheStoredRow) {
  Install({{"", Call("gift_host", "{\"mirror\": true, \"answers\": {\"0103\": " +
                                      JsonQuoted(GiftAnswer("0103", "0046", "1000+", "1000+")) + "}, \"slow\": 3}")}});
  WriteRequest(kMerchant + "SLOW.QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>"
                                       "GCREDEEM</TRANSACTIONTYPE><ACCOUNT>" + std::string(kCard) +
                                       "</ACCOUNT><AMOUNT>10.00</AMOUNT></TRANSACTION></QVTRANSACTION>");
  ASSERT_TRUE(Eventually([&] { return GiftMessages().size() == 1; })) << Log();
  ASSERT_EQ(::kill(server_, SIGKILL), 0);
  ::waitpid(server_, nullptr, 0);
  server_ = -1;
  LaunchServer();
  const std::string answerFile = root_.File(kMerchant + "SLOW.QVA");
  ASSERT_TRUE(Eventually([&] { return FileExists(answerFile); }, std::chrono::seconds(120))) << Log();
  const std::string answer = Answer(kMerchant + "SLOW.QVA");
  EXPECT_EQ(Element(answer, "RESULT_SUCCESS"), "T") << answer;
  EXPECT_EQ(Element(answer, "RESULT_APPROVALCODE"), "0046") << answer;
  EXPECT_EQ(Element(answer, "RESULT_DESCRIPTION"), "Approved with additional balance (0046)") << answer;
  EXPECT_EQ(Element(answer, "RESULT_BALANCE"), "10.00") << answer;
  EXPECT_EQ(Stored("RESULTCODE"), "0046");
  EXPECT_NE(Log().find("is answered from its stored row"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("does not agree"), std::string::npos) << Log();
  EXPECT_EQ(GiftMessages().size(), 1u);
}

// FennickCom ends after the redemption went out and before the host's answer,
// and its journal entry of the call stays whole or is flipped before the
// server finds FennickCom ended: the call becomes one row of unknown outcome
// (from the entry, or, the entry set aside, from the server's own copy of the
// request), and the next one goes through.
class GiftCutRedemptionTest : public GiftServerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GiftCutRedemptionTest, AFennickComKilledBeforeTheHostAnsweredLeavesOneRowOfUnknownOutcome) {
  const bool flipped = GetParam();
  const std::string card = CutRedemption();
  ASSERT_TRUE(Eventually([&] { return GiftMessages().size() == 1; }));
  testing::KillProgramsOfThisRoot("FennickCom");
  EXPECT_EQ(Element(Answer(kMerchant + "CUT.QVA"), "RESULT_SUCCESS"), "F");
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(MapPath("C:\\FZ\\Journal"))) {
    if (entry.path().extension() == ".row") entries.push_back(entry.path());
  }
  ASSERT_EQ(entries.size(), 1u) << Log();
  if (flipped) {
    std::fstream entry(entries[0], std::ios::in | std::ios::out | std::ios::binary);
    entry.seekg(8);
    const char c = static_cast<char>(entry.get());
    entry.seekp(8);
    entry.put(c == 'A' ? 'B' : 'A');
  }
  EXPECT_EQ(Element(Request("NEXT", "GCREDEEM", card + "<AMOUNT>10.00</AMOUNT>"), "RESULT_APPROVALCODE"), "0047");
  const std::vector<std::string> stored = GiftRows();
  ASSERT_EQ(stored.size(), 2u) << Log();
  EXPECT_EQ(stored[0], "UNK/1000/402") << Log();
  EXPECT_NE(stored[1].rfind("UNK", 0), 0u) << stored[1];
  EXPECT_NE(Log().find("OUTCOME UNKNOWN"), std::string::npos) << Log();
  const bool keptByTheServer = Log().find("FennickCom's journal entry of the call cannot be read (set aside: " +
                                          MaskedLogText(entries[0].filename().string())) != std::string::npos;
  EXPECT_EQ(keptByTheServer, flipped) << Log();
  EXPECT_EQ(GiftMessages().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(EntryWholeOrFlipped, GiftCutRedemptionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Flipped" : "Whole"; });

// The server and FennickCom end together while the host has a redemption,
// and the key service is silent when the server starts again, for longer
// than FennickCom's start waits for it: the server's start and trace go on
// (the trace says it waits for FennickCom, and FennickCom for the key
// service), the redemption reaches the host once and is one row of unknown
// outcome, and the next redemption is approved once the service answers,
// without a restart.
TEST_F(GiftServerTest, AServerStartedWhileTheKeyServiceIsSilentTakesGiftRequestsOnceItAnswers) {
  const std::string card = CutRedemption();
  ASSERT_TRUE(Eventually([&] { return GiftMessages().size() == 1; })) << Log();
  testing::KillProgramsOfThisRoot("FennickCom");
  testing::KillProgramsOfThisRoot("QorlnSrv");
  (void)testing::WaitExit(server_);
  server_ = -1;
  ASSERT_EQ(::kill(keyService_, SIGSTOP), 0);
  LaunchServer(false);
  std::this_thread::sleep_for(std::chrono::seconds(35));
  const std::string silent = Log();
  ASSERT_EQ(::kill(keyService_, SIGCONT), 0);
  for (const char* said : {"TConnectionManager- waiting for FennickCom to start",
                           "TConnectionManager- FennickCom's start waits: FennickCom is waiting for the key service"}) {
    EXPECT_NE(silent.find(said), std::string::npos) << said << "\n" << silent;
  }
  EXPECT_EQ(Element(Request("NEXT", "GCREDEEM", card + "<AMOUNT>10.00</AMOUNT>", std::chrono::seconds(120)),
                    "RESULT_APPROVALCODE"),
            "0047")
      << Log();
  const std::vector<std::string> stored = GiftRows();
  ASSERT_EQ(stored.size(), 2u) << Log();
  EXPECT_EQ(stored[0], "UNK/1000/402") << Log();
  EXPECT_EQ(GiftMessages().size(), 2u) << Log();
  EXPECT_EQ(Log().find("set aside"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("it is taken again"), std::string::npos) << Log();
}

// FennickCom alone ended (SIGTERM, or SIGKILL as a crash) while the slow gift
// host holds the first of four redemptions, the four lines of one file: the
// redemption in hand is the only one that may be of unknown outcome (after
// SIGKILL); the others never reached the ended FennickCom and are approved
// once through the FennickCom started again, each with its row, or not sent
// with none; never "sent; outcome unknown".
class GiftLinkEndTest : public GiftServerTest, public ::testing::WithParamInterface<int> {};

TEST_P(GiftLinkEndTest, OnlyTheRedemptionInHandMayBeUnknownTheOthersAreSentOnceOrNotSent) {
  const std::string approval = JsonQuoted(GiftAnswer("0103", "0045", "1000+", "1000+"));
  const std::string slow = Call("gift_host", "{\"mirror\": true, \"answers\": {\"0103\": " + approval + "}, \"slow\": 2}");
  const std::string quick = Call("gift_host", "{\"mirror\": true, \"answers\": {\"0103\": " + approval + "}}");
  Install({{"", slow}, {"", quick}, {"", quick}, {"", quick}});
  std::string lines;
  for (int i = 1; i <= 4; ++i) {
    lines += "\"GCREDEEM\",\"" + std::string(kCard) + "\",\"M\",\"10.00\",\"G1\",\"CL\",\"R" + std::to_string(i) + "\"\r\n";
  }
  WriteRequest(kMerchant + "GIFTS.req", lines);
  ASSERT_TRUE(Eventually([&] { return GiftMessages().size() == 1; })) << Log();
  const std::vector<pid_t> fennickCom = testing::ProgramsOfThisRoot("FennickCom");
  ASSERT_FALSE(fennickCom.empty());
  for (const pid_t pid : fennickCom) ASSERT_EQ(::kill(pid, GetParam()), 0);
  const std::string answer = Answer(kMerchant + "GIFTS.ans");
  int approved = 0;
  int notSent = 0;
  int unknown = 0;
  std::size_t from = 0;
  while (from < answer.size()) {
    const std::size_t end = answer.find("\r\n", from);
    const std::string line = answer.substr(from, end == std::string::npos ? std::string::npos : end - from);
    from = end == std::string::npos ? answer.size() : end + 2;
    if (line.empty()) continue;
    SCOPED_TRACE(line);
    if (line.rfind("\"Y", 0) == 0) {
      ++approved;
    } else if (SaysOutcomeUnknown(line)) {
      ++unknown;
    } else {
      EXPECT_TRUE(SaysNotSent(line));
      ++notSent;
    }
  }
  EXPECT_EQ(approved + notSent + unknown, 4) << answer;
  EXPECT_EQ(unknown, GetParam() == SIGKILL ? 1 : 0) << answer << Log();
  // One host call for each redemption approved or unknown, none twice; a row for each.
  EXPECT_EQ(GiftMessages().size(), static_cast<std::size_t>(approved + unknown));
  TQVDatabase rows(MapPath("C:\\Quorlen\\History\\tran.qdb"));
  rows.ExecWaiting("select count(*) from QVTRANSACTION where QVPROCESSOR = 3");
  ASSERT_TRUE(rows.Next());
  EXPECT_EQ(rows.Column(1).AsString(), std::to_string(approved + unknown)) << Log();
  EXPECT_NE(Log().find(std::string("(FennickCom): ") + kSentToRestartedText), std::string::npos) << Log();
  // One end, one start again, however many redemptions of the pass met it.
  const std::string restarted = "FennickCom has ended; it is started again";
  const std::size_t first = Log().find(restarted);
  EXPECT_NE(first, std::string::npos) << Log();
  EXPECT_EQ(Log().find(restarted, first + 1), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(Signals, GiftLinkEndTest, ::testing::Values(SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == SIGKILL ? "Sigkill" : "Sigterm";
                         });

TEST_F(GiftServerTest, TheLineIsSharedAndTheReferenceNumberIsGivenBackOnlyWhenNothingWasSent) {
  Install({{"0103", GiftAnswer("0103", "0045", "1597+", "1050+")},
           {"", R"({"outcome": "busy"})"},
           {"", Call("gift_host", R"({"silent": true})")},
           {"0110", GiftAnswer("0110", "0045", "5000+", "1000+")}},
          60);
  SetGiftCounters(7, 0);
  const std::string card = std::string("<ACCOUNT>") + kCard + "</ACCOUNT>";

  // KdrCom keeps its line after the sale; the gift purchase gets it.
  const std::string sale = Request("SALE", "QV_SALE",
                                   "<ACCOUNT>4111111111111111</ACCOUNT><EXPIRATION>2712</EXPIRATION>"
                                   "<AMOUNT>10.50</AMOUNT><ZIP>55401</ZIP>");
  EXPECT_EQ(Element(sale, "RESULT_SUCCESS"), "T") << sale;
  const std::string purchase = Request("PURCHASE", "GCREDEEM", card + "<AMOUNT>10.50</AMOUNT>");
  EXPECT_EQ(Element(purchase, "RESULT_SUCCESS"), "T") << purchase;
  EXPECT_EQ(Element(purchase, "RESULT_BALANCE"), "15.97") << purchase;
  std::vector<std::string> order;
  for (const testing::ModemEvent& event : modem_->Events()) {
    if (event.kind == "dial" || event.kind == "hangup") order.push_back(event.kind + " " + event.detail);
  }
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0], std::string("dial ") + kTwlNumber);
  EXPECT_EQ(order[1].substr(0, 6), "hangup");
  EXPECT_EQ(order[2], std::string("dial ") + kGiftNumber);
  EXPECT_EQ(GiftCounter("GIFTBATCHREFNO"), "1");
  // The purchase's call ends before the next gift request, which must dial.
  EXPECT_TRUE(Eventually([&] { return modem_->Details("hangup").size() >= 2; }));

  // A gift void without an earlier item: answered here, nothing sent.
  const std::string voided =
      Request("VOID", "GCVOID", card + "<AMOUNT>3.00</AMOUNT><ORIGINALRECEIPT>NONE</ORIGINALRECEIPT>");
  EXPECT_EQ(Element(voided, "RESULT_SUCCESS"), "F") << voided;
  EXPECT_EQ(Element(voided, "RESULT_DESCRIPTION"),
            "Gift Void Sale - Unable to locate ItemNo for item.  Void item using Quorlen Client.")
      << voided;
  EXPECT_EQ(GiftMessages().size(), 1u);
  EXPECT_EQ(GiftCounter("GIFTBATCHREFNO"), "1");

  // A busy line: nothing reached the host, so the number is given back.
  const std::string busy = Request("BUSY", "GCREDEEM", card + "<AMOUNT>1.00</AMOUNT>");
  EXPECT_EQ(Element(busy, "RESULT_SUCCESS"), "F") << busy;
  // Every route bad (H41): FennickCom dialled nothing that answered, and
  // the answer and the trace say it was not sent.
  EXPECT_EQ(Element(busy, "RESULT_DESCRIPTION"), WithNotSent("All routes are bad.. Try later")) << busy;
  EXPECT_NE(Log().find("Gift Card Purchase Result :  H41 - All routes are bad.. Try later - not sent"),
            std::string::npos);
  EXPECT_EQ(GiftCounter("GIFTBATCHREFNO"), "1");

  // A clerk FennickCom refuses (a control character): nothing sent, the
  // number given back.
  const std::string refused = Request("REFUSED", "GCREDEEM", card + "<AMOUNT>1.00</AMOUNT><CLERK>C&#9;1</CLERK>");
  EXPECT_EQ(Element(refused, "RESULT_SUCCESS"), "F") << refused;
  EXPECT_EQ(Element(refused, "RESULT_DESCRIPTION"), "Invalid parameter passed") << refused;
  EXPECT_NE(Log().find("Gift Card Purchase Result :  H04 - Invalid parameter passed"), std::string::npos);
  EXPECT_EQ(GiftCounter("GIFTBATCHREFNO"), "1");

  // A host that never answers: the number may have reached it, so it stays used.
  const std::string silent =
      Request("SILENT", "GCREDEEM", card + "<AMOUNT>1.00</AMOUNT>", std::chrono::seconds(90));
  EXPECT_EQ(Element(silent, "RESULT_SUCCESS"), "F") << silent;
  EXPECT_EQ(Element(silent, "RESULT_DESCRIPTION"), WithOutcomeUnknown("Connection TimeOut")) << silent;
  EXPECT_NE(Log().find("Gift Card Purchase- the host's outcome is unknown (H32); reference number 2 of batch 7 stays used"),
            std::string::npos);
  EXPECT_EQ(GiftCounter("GIFTBATCHREFNO"), "2");

  // The silent call ends before the close-out, which must dial.
  EXPECT_TRUE(Eventually([&] {
    const std::vector<testing::ModemEvent> events = modem_->Events();
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
      if (event->kind == "hangup") return true;
      if (event->kind == "dial") return false;
    }
    return false;
  }));

  // The close-out sends the batch's totals; "0045" starts batch 8 at 1.
  const std::string closeOut = Request("CLOSE", "GCBATCHCLOSE", "");
  EXPECT_EQ(Element(closeOut, "RESULT_SUCCESS"), "T") << closeOut;
  EXPECT_EQ(Element(closeOut, "RESULT_DESCRIPTION"), "Approved") << closeOut;
  const std::vector<std::string> messages = GiftMessages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_NE(messages.back().find("|FZ|0110"), std::string::npos) << messages.back();
  EXPECT_NE(messages.back().find("|QUORLEN|"), std::string::npos) << messages.back();
  EXPECT_EQ(GiftCounter("GIFTBATCHNO"), "8");
  EXPECT_EQ(GiftCounter("GIFTBATCHREFNO"), "1");
  EXPECT_EQ(Log().find(kCard), std::string::npos);
}

// FennickCom ended, as a crash ends it, at each step of a redemption: the next
// one goes through a FennickCom started again, the cut one is stored once (as
// its row, or as a row of unknown outcome: the gift link has no reversal) or,
// cut before its first byte went, is "not sent" with no row and nothing at
// the host; nothing goes to the host twice, and the host's record agrees with
// the rows line for line.
enum class TGiftCut { Approved, Unknown, NotSent };

struct TGiftKillCase {
  const char* name;
  testing::TKillStep step;
  // The host's seconds before its answer to the cut call.
  const char* slow;
  TGiftCut cut;
};

void PrintTo(const TGiftKillCase& c, std::ostream* os) { *os << c.name; }

const TGiftKillCase kGiftKillCases[] = {
    {"Idle", testing::TKillStep::Idle, "0", TGiftCut::Approved},
    {"BeforeTheJournal", testing::TKillStep::BeforeTheJournal, "0", TGiftCut::NotSent},
    {"BeforeTheFirstByte", testing::TKillStep::BeforeTheFirstByte, "0", TGiftCut::NotSent},
    {"BeforeTheAnswer", testing::TKillStep::BeforeTheAnswer, "3", TGiftCut::Unknown},
    {"AfterTheAnswer", testing::TKillStep::AfterTheAnswer, "0", TGiftCut::Unknown},
    {"InTheBusyWait", testing::TKillStep::InTheBusyWait, "1", TGiftCut::Approved},
    {"AfterTheRow", testing::TKillStep::AfterTheRow, "0", TGiftCut::Approved},
};

class GiftKillStepTest : public GiftServerTest, public ::testing::WithParamInterface<TGiftKillCase> {};

TEST_P(GiftKillStepTest, TheCutRedemptionIsStoredOnceAndTheHostAgreesWithTheRows) {
  const TGiftKillCase& c = GetParam();
  const std::string held = JsonQuoted(GiftAnswer("0103", "0046", "1000+", "1000+"));
  Install({{"", Call("gift_host",
                     "{\"mirror\": true, \"answers\": {\"0103\": " + held + "}, \"slow\": " + c.slow + "}")},
           {"0103", GiftAnswer("0103", "0047", "0+", "1000+")}});
  const std::string card = std::string("<ACCOUNT>") + kCard + "</ACCOUNT><AMOUNT>10.00</AMOUNT>";
  const std::string database = MapPath("C:\\Quorlen\\History\\tran.qdb");
  testing::KillAtStep("FennickCom", c.step,
                      {[&] {
                         WriteRequest(kMerchant + "CUT.QVR",
                                      "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>GCREDEEM"
                                      "</TRANSACTIONTYPE>" + card + "</TRANSACTION></QVTRANSACTION>");
                       },
                       [&] { return GiftMessages().size() == 1; },
                       [&] { return FileExists(root_.File(kMerchant + "CUT.QVA")); },
                       [] { return !LinkServerSpool(TLinkServer::FennickCom).Empty(); }, database});
  const bool approved = c.cut == TGiftCut::Approved;
  const std::string cut = Answer(kMerchant + "CUT.QVA");
  EXPECT_EQ(Element(cut, "RESULT_SUCCESS"), approved ? "T" : "F") << cut;
  if (approved) {
    EXPECT_EQ(Element(cut, "RESULT_APPROVALCODE"), "0046") << cut;
  }
  if (c.cut == TGiftCut::NotSent) {
    EXPECT_TRUE(HasWords(Element(cut, "RESULT_DESCRIPTION"), kNotSentNote)) << cut;
  }
  // The next call is the host's second (the cut one dialled it first, sent or
  // not), or its first when the cut one ended before it was journalled.
  const bool dialled = c.step != testing::TKillStep::BeforeTheJournal;
  EXPECT_EQ(Element(Request("NEXT", "GCREDEEM", card), "RESULT_APPROVALCODE"), dialled ? "0047" : "0046") << Log();
  EXPECT_NE(Log().find("FennickCom has ended; it is started again"), std::string::npos);

  // The host's calls, each once, and a row for each in their order: the
  // balance the host gave, or an unknown outcome with the request's amount;
  // none for a call that never went.
  const std::size_t calls = c.cut == TGiftCut::NotSent ? 1u : 2u;
  EXPECT_EQ(GiftMessages().size(), calls);
  TQVDatabase rows(database);
  rows.ExecWaiting("select RESULTCODE || '/' || AMT || '/' || ifnull(GIFT_BALANCEAMT, '') from QVTRANSACTION "
            "where QVPROCESSOR = 3 order by QVID");
  std::vector<std::string> stored;
  while (rows.Next()) stored.push_back(rows.Column(1).AsString());
  ASSERT_EQ(stored.size(), calls) << Log();
  if (c.cut == TGiftCut::NotSent) {
    EXPECT_NE(stored[0].rfind("UNK", 0), 0u) << stored[0];
  } else if (approved) {
    EXPECT_NE(stored[0].rfind("UNK", 0), 0u) << stored[0];
    EXPECT_NE(stored[0].find("1000", stored[0].rfind('/')), std::string::npos) << stored[0];
  } else {
    EXPECT_EQ(stored[0], "UNK/1000/") << stored[0];
  }
  if (c.cut != TGiftCut::NotSent) {
    EXPECT_NE(stored[1].rfind("UNK", 0), 0u) << stored[1];
    EXPECT_EQ(stored[1].find("1000", stored[1].rfind('/')), std::string::npos) << stored[1];
  }
  EXPECT_TRUE(LinkServerSpool(TLinkServer::FennickCom).Empty());
  EXPECT_TRUE(TQVRowSpool(JournalFolderOf(LinkServerFolder(TLinkServer::FennickCom)), ServerRowWriter()).Empty());
}

INSTANTIATE_TEST_SUITE_P(EachStep, GiftKillStepTest, ::testing::ValuesIn(kGiftKillCases),
                         [](const ::testing::TestParamInfo<TGiftKillCase>& info) { return info.param.name; });

// What keeps the server from its own settings file while a redemption wants
// its reference number: another program holding the folder's lock past its
// bound, or one of another release rewriting the file in place without the
// lock, held a third of the way through. The redemption is answered not sent,
// for that cause, and nothing reaches the host; the file is never written
// back from the cut read. Once the other program is done, the next goes with
// the number that follows the last one sent.
struct TKeptFromSettings {
  const char* name;
  // Starts keeping the server from the file; gives what ends it.
  std::function<std::function<void()>(const std::string& file)> keep;
  const char* traced;  // what the trace says of the cause
  const char* audited;  // what the audit says, or nullptr
};

const TKeptFromSettings kKeptFromSettings[] = {
    {"HeldLock",
     [](const std::string& file) -> std::function<void()> {
       const int fd = ::open(file.substr(0, file.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
       EXPECT_EQ(::flock(fd, LOCK_EX), 0);
       return [fd] { ::close(fd); };
     },
     "was held by process ", nullptr},
    {"CutFile",
     [](const std::string& file) -> std::function<void()> {
       std::string text;
       EXPECT_TRUE(ReadWholeFile(file, text));
       text += "[ANOTHER RELEASE]\r\nKEY=1\r\n";
       const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
       EXPECT_TRUE(WriteAll(fd, text.substr(0, text.size() / 3)));
       return [fd, text] {
         EXPECT_TRUE(WriteAll(fd, text.substr(text.size() / 3)));
         ::close(fd);
       };
     },
     "was found cut: ", "was found cut: "},
};

class GiftKeptFromSettingsTest : public GiftServerTest, public ::testing::WithParamInterface<TKeptFromSettings> {};

TEST_P(GiftKeptFromSettingsTest, ARedemptionWithoutItsReferenceNumberIsNotSent) {
  const TKeptFromSettings& c = GetParam();
  Install({{"0103", GiftAnswer("0103", "0045", "1597+", "1050+")}, {"0103", GiftAnswer("0103", "0045", "547+", "1050+")}});
  SetGiftCounters(4, 0);
  const std::string card = std::string("<ACCOUNT>") + kCard + "</ACCOUNT><CLERK>CLERK1</CLERK>";
  const std::string file = MapPath("C:\\Quorlen\\QorlnSrv.ini");
  const std::string first = Request("FIRST", "GCREDEEM", card + "<AMOUNT>10.50</AMOUNT>");
  ASSERT_EQ(Element(first, "RESULT_SUCCESS"), "T") << first;
  EXPECT_TRUE(Eventually([&] { return modem_->Details("hangup").size() >= 1; }));

  const std::function<void()> release = c.keep(file);
  std::string kept;
  ASSERT_TRUE(ReadWholeFile(file, kept));
  const std::string refused = Request("KEPT", "GCREDEEM", card + "<AMOUNT>10.50</AMOUNT>", std::chrono::seconds(90));
  EXPECT_EQ(Element(refused, "RESULT_SUCCESS"), "F") << refused;
  EXPECT_TRUE(SaysNotSent(Element(refused, "RESULT_DESCRIPTION"))) << refused;
  EXPECT_EQ(GiftMessages().size(), 1u);
  EXPECT_NE(Log().find("No gift card reference number could be taken: The settings file"), std::string::npos) << Log();
  EXPECT_NE(Log().find(c.traced), std::string::npos) << Log();
  EXPECT_EQ(Log().find("Cannot create file"), std::string::npos) << Log();
  if (c.audited != nullptr) {
    EXPECT_NE(root_.Read("events.log").find(c.audited), std::string::npos);
  }
  std::string after;
  ASSERT_TRUE(ReadWholeFile(file, after));
  EXPECT_EQ(after, kept);
  release();

  const std::string next = Request("NEXT", "GCREDEEM", card + "<AMOUNT>10.50</AMOUNT>");
  EXPECT_EQ(Element(next, "RESULT_SUCCESS"), "T") << next;
  const std::vector<std::string> messages = GiftMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(std::regex_search(messages[0], std::regex("\\|[0-9]{14}4\\|1\\|CLERK1\\|"))) << messages[0];
  EXPECT_TRUE(std::regex_search(messages[1], std::regex("\\|[0-9]{14}4\\|2\\|CLERK1\\|"))) << messages[1];
  EXPECT_EQ(GiftCounter("GIFTBATCHREFNO"), "2");
  const TMemIniFile settings(file);
  // The other release's whole rewrite stands under the number taken after it.
  if (c.audited != nullptr) {
    EXPECT_EQ(settings.ReadString("ANOTHER RELEASE", "KEY", ""), "1");
  }
  EXPECT_EQ(settings.ReadString("GIFTCARD", "GIFTBATCHNO", ""), "4");
}

INSTANTIATE_TEST_SUITE_P(Causes, GiftKeptFromSettingsTest, ::testing::ValuesIn(kKeptFromSettings),
                         [](const ::testing::TestParamInfo<TKeptFromSettings>& info) { return info.param.name; });

}  // namespace
}  // namespace quorlen
