// The real QorlnSrv with the gift-card processor over HTTPS: gift requests
// dropped into the merchant's folder travel through the web link to the
// simulated query interface over verified TLS and come back as answers and
// stored rows; a processor that cannot be reached switches the link to the modem.
#include <gtest/gtest.h>

#include <string>

#include "common/base/qv_constants.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "server/shell/default_installation.h"
#include "tests/server_processors/gift_web_peer.h"
#include "tests/support/free_port.h"
#include "tests/support/real_server.h"

namespace quorlen {
namespace {

// Each test runs the installed server and judges it from outside: by the answer text, the newest
// gift row in the history database, the gift settings on disk and the log. Install writes the
// settings before it launches the server, so the address has to be known first; the success test
// therefore starts its simulated host before calling Install. Request then hands over one
// transaction and returns its answer, and Stored reads what was saved for it. Both tests finish by
// searching the log for the card number, the session id and the fixed value that the queries carry
// as PAS.
constexpr const char* kCard = "6035710000001234";
constexpr const char* kSession = "SESSION-0042";
const std::string kMerchant = "Quorlen/Transactions/Merchant1/";

// Cuts out the text between an element's opening and closing tags; the 2 accounts for the angle
// brackets. An element named A that opens at 0 has its text from position 3. A missing element
// gives a marker instead of an empty string, so the two cases stay apart in a failed check.
// Without a closing tag, substr runs to the end of the answer.
std::string Element(const std::string& answer, const std::string& name) {
  const std::size_t open = answer.find("<" + name + ">");
  if (open == std::string::npos) return "<none>";
  const std::size_t from = open + name.size() + 2;
  return answer.substr(from, answer.find("</" + name + ">", from) - from);
}

class GiftWebServerTest : public testing::RealServerTest {
 protected:
  // The default installation with the gift-card processor over IP, the modem as back-up.
  void Install(const std::string& url) {
    // The defaults come first, because the keys below are laid over the gift settings file they
    // prepare.
    PrepareDefaultInstallation(installation_);
    PrepareDefaultGiftProcessor({"", "5550200", "USR Modem"});
    TMemIniFile gift(MapPath(FzIniPath));
    gift.WriteString("COMMTYPE", "COMMTYPEPRIMARY", "IP");
    gift.WriteString("COMMTYPE", "COMMTYPESECONDARY", "MODEM");
    gift.WriteString("MERCHANT DETAILS", "WEBCLIENTID", "CL1");
    gift.WriteString("MERCHANT DETAILS", "WEBSESSIONID", kSession);
    gift.WriteString("IP SETTINGS", "PRIMARYIPURL", url);
    // The peer's certificate is verified, so the client needs the test authority's bundle to
    // accept it.
    gift.WriteString("IP SETTINGS", "CABUNDLE", testing::TestCaBundle());
    gift.WriteString("IP SETTINGS", "READTIMEOUT", "5");
    ASSERT_TRUE(gift.UpdateFile());
    // Registration has to finish before the launch, hence the wait for exit code 0.
    const pid_t registration = testing::Start({QUORLEN_KDRCOM_PATH, "/RegServer"}, root_.File("register.out"));
    ASSERT_EQ(testing::WaitExit(registration), 0);
    pointOfSaleRequests_.push_back("gift-web-record.txt");
    training_ = false;
    StartKeyService();
    LaunchServer();
  }

  std::string Request(const std::string& name, const std::string& type, const std::string& elements) {
    WriteRequest(kMerchant + name + ".QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>" +
                                                type + "</TRANSACTIONTYPE>" + elements +
                                                "</TRANSACTION></QVTRANSACTION>");
    return Answer(kMerchant + name + ".QVA");
  }

  // The column may be any SQL expression, which lets a test join several fields into one value.
  // Descending QVID puts the newest row of processor 3 first, and Column counts from 1.
  static std::string Stored(const std::string& column) {
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    database.Exec("select " + column + " from QVTRANSACTION where QVPROCESSOR = 3 order by QVID desc");
    return database.Next() ? database.Column(1).AsString() : "<no row>";
  }
};

TEST_F(GiftWebServerTest, AGiftIssueTravelsOverHttpsAndIsStored) {
  testing::GiftWebHost host(root_.File("gift-web"),
                            R"({"answers": {"*": [{"lines": ["45|1,234.56", "T7|2712|1,222.22|12.34"]}]}})");
  ASSERT_GT(host.Port(), 0);
  Install(host.Url());
  const std::string answer = Request("ISSUE", "GCISSUE",
                                     std::string("<ACCOUNT>") + kCard +
                                         "</ACCOUNT><AMOUNT>12.34</AMOUNT><CLERK>C1</CLERK>"
                                         "<REGISTER>REG-0001</REGISTER><RECEIPT>R 1</RECEIPT>");
  EXPECT_EQ(Element(answer, "RESULT_SUCCESS"), "T") << answer;
  EXPECT_EQ(Element(answer, "RESULT_BALANCE"), "1234.56") << answer;
  ASSERT_EQ(host.Queries().size(), 1u);
  const std::string query = host.Queries()[0].query;
  EXPECT_EQ(host.Queries()[0].problems, "") << query;
  // The encoding also escapes the dot and the hyphen, so 12.34 travels as 12%2E34.
  EXPECT_NE(query.find("&AMT=12%2E34&SID=SESSION%2D0042&"), std::string::npos) << query;
  EXPECT_NE(query.find("&D_TERM=REG%2D0001&"), std::string::npos) << query;
  // Amounts are stored in cents without the thousands comma: 1,234.56 becomes 123456.
  EXPECT_EQ(Stored("RESULTCODE || '/' || AMT || '/' || GIFT_BALANCEAMT || '/' || GIFT_PREVBALANCEAMT || '/' || "
                   "HOSTTRANSID || '/' || TRANTYPE"),
            "45/1234/123456/122222/T7/400");
  // ACCOUNT is stored encrypted, so it has to be decrypted before it can be compared with the
  // card.
  EXPECT_EQ(TQVEncrypt().DecryptString(Stored("ACCOUNT")), kCard);
  for (const char* secret : {kCard, kSession, "HVN_TQARZ"}) EXPECT_EQ(Log().find(secret), std::string::npos) << secret;
}

TEST_F(GiftWebServerTest, AnUnreachableProcessorAnswersHttpsErrorAndSwitchesToTheModem) {
  // A free port has no listener, so the connection fails without any simulated host.
  Install("https://localhost:" + std::to_string(testing::FreePort()) + "/fz");
  const std::string answer =
      Request("BALANCE", "GCBALANCE", std::string("<ACCOUNT>") + kCard + "</ACCOUNT><CLERK>C1</CLERK>");
  EXPECT_EQ(Element(answer, "RESULT_SUCCESS"), "F") << answer;
  EXPECT_EQ(Element(answer, "RESULT_DESCRIPTION"), "HTTPS Error") << answer;
  EXPECT_EQ(Stored("RESULTCODE"), "1000");
  // Read afresh from disk, since it is the server that rewrites the file. Both keys are checked
  // because the two types change places; neither is lost.
  const TMemIniFile gift(MapPath(FzIniPath));
  EXPECT_EQ(gift.ReadString("COMMTYPE", "COMMTYPEPRIMARY", ""), "MODEM");
  EXPECT_EQ(gift.ReadString("COMMTYPE", "COMMTYPESECONDARY", ""), "IP");
  for (const char* secret : {kCard, kSession, "HVN_TQARZ"}) EXPECT_EQ(Log().find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace quorlen
