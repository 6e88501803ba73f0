// The server's timed jobs end to end: the real QorlnSrv with the real KdrCom
// and FennickCom, both processors' hosts behind one simulated modem, the ping
// stub and the gift-card query interface. The programs run on the test's
// clock (tests/support/program_clock.h), which the test moves to the time a
// job is due instead of waiting for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/base/qv_constants.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/qv_database.h"
#include "linkservers/link/link_windows.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "server/installation/default_installation.h"
#include "tests/server_processors/first/vpn_stubs.h"
#include "tests/server_processors/gift/gift_web_peer.h"
#include "tests/support/end_to_end_link_windows.h"
#include "tests/support/free_port.h"
#include "tests/support/program_clock.h"
#include "tests/support/real_server.h"
#include "tests/support/simulated_modem.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

constexpr char kFS = 0x1C;
constexpr const char* kTwlNumber = "5550100";
constexpr const char* kGiftNumber = "5550200";
const std::string kMerchant = "Quorlen/Transactions/Merchant1/";
constexpr const char* kServerIni = "C:\\Quorlen\\QorlnSrv.ini";
constexpr const char* kAdministrativeFile = "C:\\TWL\\ADM_BALFile.dat";

// Fields joined by FS, as a JSON string.
std::string Message(const std::vector<std::string>& fields) {
  std::string json;
  for (const std::string& field : fields) json += (&field == &fields.front() ? "" : "\\u001c") + field;
  return "\"" + json + "\"";
}

std::string FromHex(const std::string& hex) {
  std::string text;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return text;
}

// The first processor's answer to a totals review (each one different: the
// link refuses an answer that repeats the one before).
std::string ReviewAnswer(int call) {
  return Message({"L1", "0000612081345" + std::to_string(10 + call) + "TOTALS", "00077", "9", "1050", "5", "12345",
                  "1", "500", "2", "4000", "0", "0"});
}

// The gift host's approval of a batch close-out.
std::string CloseoutAnswer() {
  return Message({"0085A0110 ", "FZ", "01100045CLIENT1", "0001", "12", "199912312359591", "2", "3", "", "",
                  std::string(9, ' ') + "0000H9", "5000+", "4000+", "1000+", "F5", "F6", ""});
}

LocalDateTime Time(int hour, int minute, int second = 0) { return testing::LocalTime(2026, 12, 14, hour, minute, second); }

// A key of a settings file: the file, its section, the key and its value.
using Key = std::tuple<std::string, std::string, std::string, std::string>;

class TimedJobsServerTest : public testing::RealServerTest {
 protected:
  void SetUp() override {
    RealServerTest::SetUp();
    ::setenv(kLinkWindowsVariable, testing::kEndToEndLinkWindows, 1);
    ASSERT_TRUE(clock_.Set(Time(12, 0)));
  }
  void TearDown() override {
    RealServerTest::TearDown();
    modem_.reset();
    std::filesystem::remove_all(PeerFolder());
    ::unsetenv(kLinkWindowsVariable);
  }

  // Both processors behind one simulated modem, each host with its options,
  // the keys written over the default installation, both local servers
  // registered; the server started on the test's clock.
  void Install(const std::string& twlOptions, const std::string& giftOptions, const std::vector<Key>& keys,
               TDefaultGiftProcessor gift = {}) {
    PrepareDefaultInstallation(installation_);
    const auto call = [](const char* host, const std::string& options) {
      return std::string(R"([{"outcome": "connect", "host": ")") + host + R"(", "options": )" + options + "}]";
    };
    modem_ = std::make_unique<testing::SimulatedModem>(
        PeerFolder(), std::string(R"({"guard": 0.05, "numbers": {")") + kTwlNumber + "\": " +
                          call("tarnwell_host", twlOptions) + ", \"" + kGiftNumber + "\": " +
                          call("gift_host", giftOptions) + "}}");
    ASSERT_TRUE(modem_->Running());
    modem_->AddLine("USR Modem");
    TDefaultFirstProcessor link;
    link.device = modem_->Device();
    link.phoneNumber = kTwlNumber;
    link.lineName = "USR Modem";
    PrepareDefaultFirstProcessor(link);
    gift.device = modem_->Device();
    gift.phoneNumber = kGiftNumber;
    gift.lineName = "USR Modem";
    PrepareDefaultGiftProcessor(gift);
    std::vector<Key> all = {{TwlIniPath, "MODEM SETTINGS", "HOLDLINETIME", "0"},
                            {TwlIniPath, "MODEM SETTINGS", "DIALATTEMPTS", "1"},
                            {kServerIni, "LOGGING", "DETAILLEVEL", "1"}};
    all.insert(all.end(), keys.begin(), keys.end());
    Write(all);
    for (const char* program : {QUORLEN_KDRCOM_PATH, QUORLEN_FENNICKCOM_PATH}) {
      const pid_t registration = testing::Start({program, "/RegServer"}, root_.File("register.out"));
      ASSERT_EQ(testing::WaitExit(registration), 0);
    }
    training_ = false;
    StartKeyService();
    LaunchServer();
  }

  static void Write(const std::vector<Key>& keys) {
    for (const auto& [file, section, key, value] : keys) {
      TMemIniFile ini(MapPath(file));
      ini.WriteString(section, key, value);
      ASSERT_TRUE(ini.UpdateFile()) << file;
    }
  }
  // A link's primary and secondary connection types, as "IP/MODEM".
  static std::string CommTypes(const std::string& file, const std::string& section) {
    const TMemIniFile ini(MapPath(file));
    return ini.ReadString(section, "COMMTYPEPRIMARY", "") + "/" + ini.ReadString(section, "COMMTYPESECONDARY", "");
  }

  // A request the server answers at once, without a host: a sale without its
  // card. Processing it runs what follows every processed request.
  void ProcessOneRequest(const std::string& name) {
    WriteRequest(kMerchant + name + ".QVR",
                 "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE>"
                 "<AMOUNT>1.00</AMOUNT></TRANSACTION></QVTRANSACTION>");
    (void)Answer(kMerchant + name + ".QVA");
  }

  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
  bool EventuallyLogged(const std::string& text) {
    return Eventually([&] { return Logged(text); }, 30s);
  }

  // The messages a host received, with the given text in them.
  std::vector<std::string> HostMessages(const std::string& containing) const {
    std::vector<std::string> messages;
    for (const std::string& hex : modem_->Details("message")) {
      const std::string text = FromHex(hex);
      if (text.find(containing) != std::string::npos) messages.push_back(text);
    }
    return messages;
  }

  // The merchant and bank ids of the first processor's stored rows that meet
  // the condition (all when it is empty), one "id/bank" per row.
  // KdrCom may be writing the next review meanwhile: read again until the
  // database lets the test in.
  std::string StoredReviews(const std::string& condition) {
    std::string rows;
    EXPECT_TRUE(Eventually([&] {
      try {
        TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
        rows.clear();
        if (!database.Exec("select ifnull(MERCHANTID, 'NULL') || '/' || ifnull(BANKID, 'NULL') from QVTRANSACTION "
                           "where QVPROCESSOR = 1" +
                           (condition.empty() ? std::string() : " and (" + condition + ")"))) {
          return false;
        }
        while (database.Next()) rows += database.Column(1).AsString() + " ";
        return true;
      } catch (const std::exception&) {
        return false;
      }
    }));
    return rows;
  }

  // The hosts' records lie beside the system root, outside the scan of what
  // the system stores.
  std::string PeerFolder() const { return root_.Path() + "-peer"; }

  testing::ProgramClock clock_{root_};
  std::unique_ptr<testing::SimulatedModem> modem_;
};

TEST_F(TimedJobsServerTest, TheGiftCloseOutRunsAtItsTimeThroughFennickComAndTheGiftHost) {
  Install(R"({"default": ""})", "{\"mirror\": true, \"answers\": {\"0110\": " + CloseoutAnswer() + "}}",
          {{TwlIniPath, "SETTLEMENT", "GIFTAUTOBATCHCLOSE", "1"},
           {TwlIniPath, "SETTLEMENT", "GIFTBATCHCLOSETIME", "12:30:00"}});
  EXPECT_TRUE(Logged("Next auto Gift Card Batch Closeout at 12/14/2026 12:30:00 pm")) << Log();
  ASSERT_TRUE(HostMessages(std::string(1, kFS) + "FZ" + kFS).empty());

  ASSERT_TRUE(clock_.Set(Time(12, 29, 59)));
  ASSERT_TRUE(EventuallyLogged("Next auto Gift Card Batch Closeout at 12/15/2026 12:30:00 pm")) << Log();
  EXPECT_TRUE(Logged("Gift Auto Batch Closeout started"));
  const std::vector<std::string> sent = HostMessages(std::string(1, kFS) + "FZ" + kFS + "0110");
  ASSERT_EQ(sent.size(), 1u) << Log();
  EXPECT_NE(sent[0].find("QUORLEN"), std::string::npos) << sent[0];
  EXPECT_EQ(Log().find("ERROR: RunGiftBatchCloseout"), std::string::npos) << Log();
}

TEST_F(TimedJobsServerTest, LinksSwappedToTheModemAreTriedEveryTwoMinutesAndSwitchedBack) {
  testing::GiftWebHost web(PeerFolder() + "/web", R"({"answers": {"*": [{"lines": ["202"]}]}})");
  ASSERT_GT(web.Port(), 0);
  testing::VpnStubs stubs(root_);
  // The primary and the secondary gateway do not answer; at the next attempt the primary does.
  stubs.Set("PING", {"-c", "1", "{HOST}"}, {{{}, 1}, {{}, 1}, {{}, 0}});
  stubs.Write();
  TDefaultGiftProcessor gift;
  gift.webUrl = web.Url();
  gift.caBundle = testing::TestCaBundle();
  Install(R"({"default": ""})", R"({"default": ""})",
          {{TwlIniPath, "IP DETAILS", "IPTYPE", "IP"},
           {TwlIniPath, "IP DETAILS", "IPSSLADDRESS_PRIMARY", "10.0.0.1"},
           {TwlIniPath, "IP DETAILS", "IPSSLADDRESS_SECONDARY", "10.0.0.2"}},
          gift);

  // A request's fail-over left both links on the modem.
  Write({{TwlIniPath, "COMM TYPE", "COMMTYPEPRIMARY", "MODEM"},
         {TwlIniPath, "COMM TYPE", "COMMTYPESECONDARY", "IP"},
         {FzIniPath, "COMMTYPE", "COMMTYPEPRIMARY", "MODEM"},
         {FzIniPath, "COMMTYPE", "COMMTYPESECONDARY", "IP"}});
  ProcessOneRequest("SWAPPED");
  ASSERT_TRUE(EventuallyLogged("Next IP re-connect attempt at 12/14/2026 12:02:")) << Log();
  EXPECT_TRUE(Logged("Next Fennick IP re-connect attempt at 12/14/2026 12:02:")) << Log();
  EXPECT_FALSE(Logged("IP Re-Connection attempt started"));

  // Two minutes on: the gift link's test completes, the gateways do not answer.
  ASSERT_TRUE(clock_.Set(Time(12, 2, 30)));
  ASSERT_TRUE(EventuallyLogged("Next IP re-connect attempt at 12/14/2026 12:04:3")) << Log();
  EXPECT_TRUE(Logged("IP Re-Connection attempt started"));
  ASSERT_TRUE(EventuallyLogged("Fennick IP connected successfully - Switching back to IP")) << Log();
  // The settings are saved right after the line is logged.
  EXPECT_TRUE(Eventually([] { return CommTypes(FzIniPath, "COMMTYPE") == "IP/MODEM"; }));
  EXPECT_EQ(web.Queries().size(), 1u);
  EXPECT_EQ(CommTypes(TwlIniPath, "COMM TYPE"), "MODEM/IP");

  // The next attempt: the primary gateway answers.
  ASSERT_TRUE(clock_.Set(Time(12, 4, 59)));
  ASSERT_TRUE(EventuallyLogged("IP host pinged successfully - Switching back to IP")) << Log();
  EXPECT_TRUE(Eventually([] { return CommTypes(TwlIniPath, "COMM TYPE") == "IP/MODEM"; }));
  const std::vector<testing::StubCall> pings = stubs.Calls("PING");
  ASSERT_EQ(pings.size(), 3u);
  EXPECT_EQ(pings[0].arguments.back(), "10.0.0.1");
  EXPECT_EQ(pings[1].arguments.back(), "10.0.0.2");
  EXPECT_EQ(pings[2].arguments.back(), "10.0.0.1");
  // Back on IP, nothing more is scheduled.
  ASSERT_TRUE(clock_.Set(Time(12, 10)));
  ProcessOneRequest("BACK");
  EXPECT_FALSE(Logged("Next IP re-connect attempt at 12/14/2026 12:1"));
  EXPECT_EQ(stubs.Calls("PING").size(), 3u);
}

// The owner saves at the terminal's Setup while the link is on its modem
// back-up: the timed switch-back two minutes on switches the link alone, once,
// and leaves the owner's values as saved.
TEST_F(TimedJobsServerTest, TheOwnersValuesSavedAfterAFailOverStandThroughTheTimedSwitchBack) {
  testing::VpnStubs stubs(root_);
  stubs.Set("PING", {"-c", "1", "{HOST}"}, {{{}, 0}});
  stubs.Write();
  Install(R"({"default": ""})", R"({"default": ""})",
          {{TwlIniPath, "IP DETAILS", "IPTYPE", "IP"},
           {TwlIniPath, "IP DETAILS", "IPSSLADDRESS_PRIMARY", "10.0.0.1"},
           {TwlIniPath, "IP DETAILS", "IPSSLADDRESS_SECONDARY", "10.0.0.2"}});
  Write({{TwlIniPath, "COMM TYPE", "COMMTYPEPRIMARY", "MODEM"}, {TwlIniPath, "COMM TYPE", "COMMTYPESECONDARY", "IP"}});
  ProcessOneRequest("SWAPPED");
  ASSERT_TRUE(EventuallyLogged("Next IP re-connect attempt at 12/14/2026 12:02:")) << Log();

  TVSKKDRini dialog(false);  // as the terminal's Setup loads and saves it
  ASSERT_EQ(dialog.MainFileName, TwlIniPath);
  dialog.StoreName = "Owner's Store";
  dialog.RequireCVV2 = true;
  dialog.CCAuthPrimary = "5550199";
  dialog.ReviewTime = 3h;
  dialog.Save();

  ASSERT_TRUE(clock_.Set(Time(12, 2, 30)));
  ASSERT_TRUE(EventuallyLogged("IP host pinged successfully - Switching back to IP")) << Log();
  EXPECT_TRUE(Eventually([] { return CommTypes(TwlIniPath, "COMM TYPE") == "IP/MODEM"; }));
  ProcessOneRequest("BACK");
  const TVSKKDRini now(false);
  EXPECT_EQ(now.StoreName, "Owner's Store");
  EXPECT_TRUE(now.RequireCVV2);
  EXPECT_EQ(now.CCAuthPrimary, "5550199");
  EXPECT_EQ(now.ReviewTime, 3h);
  const std::string log = Log();
  const std::string line = "Switching back to IP";
  EXPECT_EQ(log.find(line), log.rfind(line)) << "switched back more than once:\n" << log;
}

// A gift web gateway that takes the connection and never answers: its
// re-connect runs off the request loop, and a card sale for the first
// processor pressed meanwhile is answered while the attempt still waits.
TEST_F(TimedJobsServerTest, AGiftGatewayThatNeverAnswersHoldsNoCardSaleDuringItsReConnect) {
  testing::ClosedPort gateway;
  ASSERT_TRUE(gateway.TakeConnections());
  TDefaultGiftProcessor gift;
  gift.webUrl = "https://127.0.0.1:" + std::to_string(gateway.Port()) + "/query";
  gift.caBundle = testing::TestCaBundle();
  Install(R"({"approve": true})", R"({"default": ""})", {}, gift);
  // The handshake the gateway never answers waits its limit, longer than any sale.
  Write({{FzIniPath, "COMMTYPE", "COMMTYPEPRIMARY", "MODEM"},
         {FzIniPath, "COMMTYPE", "COMMTYPESECONDARY", "IP"},
         {FzIniPath, "IP SETTINGS", "CONNECTTIMEOUT", "120"},
         {FzIniPath, "IP SETTINGS", "READTIMEOUT", "120"}});
  ProcessOneRequest("SWAPPED");
  ASSERT_TRUE(EventuallyLogged("Next Fennick IP re-connect attempt at 12/14/2026 12:02:")) << Log();

  ASSERT_TRUE(clock_.Set(Time(12, 2, 30)));
  ASSERT_TRUE(EventuallyLogged("Fennick IP Re-Connection attempt started")) << Log();
  WriteRequest(kMerchant + "CARD.QVR",
               "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE>"
               "<ACCOUNT>5454545454545454</ACCOUNT><EXPIRATION>2712</EXPIRATION><AMOUNT>12.50</AMOUNT>"
               "<RECEIPT>R1</RECEIPT></TRANSACTION></QVTRANSACTION>");
  const std::string answer = Answer(kMerchant + "CARD.QVA");
  // The attempt waits out its limit; the sale did not wait for it.
  EXPECT_FALSE(Logged("Next Fennick IP re-connect attempt at 12/14/2026 12:04:")) << Log();
  EXPECT_NE(answer.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << answer << Log();
  EXPECT_EQ(CommTypes(FzIniPath, "COMMTYPE"), "MODEM/IP");
}

// The keep-alive holds the call a sale left up: its reviews go on that call,
// leave no trace line, no record in the administrative file and no row.
TEST_F(TimedJobsServerTest, AHeldModemLineGetsTotalsReviewsOnItsCallThatLeaveNoTraceAndNoRow) {
  root_.Write("TWL/ADM_BALFile.dat", "one\r\ntwo\r\n");
  const std::string sale = Message({"L1", "AP", "0001", "0001", "1000", "061208134510000", "Y", "123456", "1000", "",
                                    "aAb1234567890", "", "M"});
  // HOLDLINETIME 16 s: a review every 6 s, for at most a minute.
  Install("{\"queue\": [" + sale + ", " + ReviewAnswer(1) + ", " + ReviewAnswer(2) + ", " + ReviewAnswer(3) + "]}",
          R"({"default": ""})",
          {{TwlIniPath, "MODEM SETTINGS", "HOLDLINETIME", "16"},
           {kServerIni, "ADVANCEDHOLDLINE", "ENABLEHOLDLINE", "1"},
           {kServerIni, "ADVANCEDHOLDLINE", "MAXHOLDLINETIME", "1"}});
  WriteRequest(kMerchant + "SALE.QVR",
               "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE>"
               "<ACCOUNT>4111111111111111</ACCOUNT><EXPIRATION>2712</EXPIRATION><AMOUNT>10.00</AMOUNT>"
               "<RECEIPT>R1</RECEIPT></TRANSACTION></QVTRANSACTION>");
  const std::string answer = Answer(kMerchant + "SALE.QVA");
  ASSERT_NE(answer.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << answer << Log();
  ASSERT_TRUE(Eventually([&] { return HostMessages("CM1A30001").size() >= 2; }, 30s)) << Log();
  EXPECT_EQ(modem_->Dials().size(), 1u) << Log();
  EXPECT_EQ(Log().find("TotalsReviewReq"), std::string::npos) << Log();
  EXPECT_EQ(root_.Read("TWL/ADM_BALFile.dat"), "one\r\ntwo\r\n");
  // Each review asks under the first merchant.
  for (const std::string& review : HostMessages("CM1A30001")) {
    EXPECT_EQ(review.substr(0, review.find("CM1A30001")),
              "*02" + std::string(1, kFS) + installation_.bankId + installation_.merchantId + kFS)
        << review;
  }
  EXPECT_EQ(StoredReviews("TRANTYPE <> 1"), "") << StoredReviews("");
}

}  // namespace
}  // namespace quorlen
