// A root prepared by QorlnSrvDefaults for the first processor's IP link: the
// real QorlnSrv, KdrCom and libQVTWLIP.so sell over TLS to the first
// processor's simulated host (tests/peers/tarnwell_host.py), which trusts
// nothing but the request it is sent.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "common/store/qv_database.h"
#include "platform/system_root.h"
#include "tests/support/real_server.h"
#include "tests/support/tarnwell_ip_host.h"

namespace quorlen {
namespace {

constexpr char kFS = 0x1C;
const std::string kMerchant = "Quorlen/Transactions/Merchant1/";

std::string FromHex(const std::string& hex) {
  std::string text;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return text;
}

std::vector<std::string> Fields(const std::string& message) {
  std::vector<std::string> fields(1);
  for (char c : message) {
    if (c == kFS) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

std::string Stored(const std::string& column) {
  TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
  database.ExecWaiting("select " + column + " from QVTRANSACTION where QVPROCESSOR = 1 order by QVID desc");
  return database.Next() ? database.Column(1).AsString() : "<no row>";
}

using DefaultInstallIpTest = testing::RealServerTest;

TEST_F(DefaultInstallIpTest, APreparedRootSellsThroughKdrComOverTlsToTheSimulatedHost) {
  // Given no answers, the host approves as a host does.
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"tls": "host"})");
  ASSERT_NE(host.Port(), 0);
  ASSERT_NO_FATAL_FAILURE(StartSellingToIpHost(host.Port(), QUORLEN_KDRCOM_PATH));

  const std::string before = Today();
  WriteRequest(kMerchant + "SALE1.QVR",
               "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE>"
               "<ACCOUNT>4111111111111111</ACCOUNT><EXPIRATION>3012</EXPIRATION><AMOUNT>12.00</AMOUNT>"
               "<ZIP>55555</ZIP><ADDRESS>1 MAIN ST</ADDRESS><CV>123</CV></TRANSACTION></QVTRANSACTION>");
  const std::string answer = Answer(kMerchant + "SALE1.QVA");
  const std::string after = Today();
  EXPECT_NE(answer.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << answer << Log();
  EXPECT_NE(answer.find("<RESULT_APPROVALCODE>123456</RESULT_APPROVALCODE>"), std::string::npos) << answer;

  // Over TLS with the test CA, one request, and an answer of its amount.
  EXPECT_EQ(host.CountWhenAt("connect", 1), 1u);
  EXPECT_TRUE(host.Details("handshake-failed").empty());
  const std::vector<std::string> requests = host.Details("message");
  const std::vector<std::string> replies = host.Details("reply");
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_NE(FromHex(requests[0]).find(std::string(1, kFS) + "1200" + kFS), std::string::npos);
  const std::vector<std::string> reply = Fields(FromHex(replies[0]));
  ASSERT_GE(reply.size(), 9u);
  EXPECT_EQ(reply[8], "1200");

  // The row keeps the host's amount and its date, today's.
  EXPECT_EQ(Stored("AMT"), "1200");
  const std::string stored = Stored("DATE_TIME").substr(0, 10);
  EXPECT_TRUE(stored == before || stored == after) << stored;
}

}  // namespace
}  // namespace quorlen
