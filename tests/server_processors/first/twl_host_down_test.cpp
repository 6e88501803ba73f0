// A sale over IP/SSL that times out while the host then goes down: its
// reversal meets a refused connection and stays due, its tries counted on the
// row; once the host is back (on the same port, keeping its own record) the
// reversal goes, and only the host's answer settles the row as reversed.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/store/call_journal.h"
#include "common/store/reversal_notes.h"
#include "common/store/unknown_outcome_row.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

const std::string kSale = "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>4111111111111111</ACCOUNT>"
                          "<EXPIRATION>2712</EXPIRATION><AMOUNT>10.50</AMOUNT><RECEIPT>R1</RECEIPT>";
const std::string kNext = "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>5454545454545454</ACCOUNT>"
                          "<EXPIRATION>2712</EXPIRATION><AMOUNT>12.50</AMOUNT><RECEIPT>R2</RECEIPT>";

TEST_F(TWLServerTest, AReversalRefusedWhileTheHostIsDownGoesWhenItIsBackAndIsSettledByItsAnswer) {
  std::optional<testing::TarnwellIpHost> host;
  host.emplace(root_.File("ip-host"), R"({"silent": true})");
  const int port = host->Port();
  UseIpHost(port);
  merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "1000");
  Install({});
  WriteRequest(kMerchant + "SALE.QVR",
               "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + kSale + "</TRANSACTION></QVTRANSACTION>");
  // The sale times out; the host goes down before its reversal is sent.
  ASSERT_TRUE(Eventually([&] { return Log().find("Result :  H") != std::string::npos; })) << Log();
  const std::size_t before = host->Details("message").size();
  host.reset();
  const std::string sale = Answer(kMerchant + "SALE.QVA");
  EXPECT_NE(sale.find("<RESULT_SUCCESS>F</RESULT_SUCCESS>"), std::string::npos) << sale;
  ASSERT_EQ(before, 1u) << Log();

  // Refused: the row stays due, the try counted, nothing settled.
  ASSERT_TRUE(Eventually([&] {
    const std::vector<std::string> rows = Rows("DESCRIPTION");
    return !rows.empty() && ReadReversalNote(rows[0]).Tries >= 1;
  })) << Log();
  const TReversalNote due = ReadReversalNote(Rows("DESCRIPTION").at(0));
  EXPECT_EQ(due.State, TReversalState::Due) << Rows("DESCRIPTION").at(0);
  EXPECT_EQ(Rows("RESULTCODE"), std::vector<std::string>{kOutcomeUnknownCode});
  EXPECT_NE(Log().find("H1032"), std::string::npos) << Log();

  // The host is back where the link looks for it, with a record of its own.
  host.emplace(root_.File("ip-host-back"), R"({"approve": true, "port": )" + std::to_string(port) + "}");
  ASSERT_EQ(host->Port(), port);
  EXPECT_NE(Send("NEXT", kNext).find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << Log();
  ASSERT_TRUE(Eventually(
                  [&] { return ReadReversalNote(Rows("DESCRIPTION").at(0)).State != TReversalState::Due; },
                  std::chrono::seconds(90)))
      << Log();
  EXPECT_EQ(ReadReversalNote(Rows("DESCRIPTION").at(0)).State, TReversalState::Reversed) << Log();
  // The host back saw the next sale and the one reversal it answered, of the
  // sale's amount (a partial reversal's code ends in "31").
  std::size_t reversals = 0;
  for (const std::string& hex : host->Details("message")) {
    const std::string message = FromHex(hex);
    const std::size_t at = message.find("CM1");
    if (at == std::string::npos || message.substr(at + 7, 2) != "31") continue;
    ++reversals;
    EXPECT_NE(message.find(kFS + std::string("1050") + kFS), std::string::npos) << message;
  }
  EXPECT_EQ(reversals, 1u) << Log();
  EXPECT_EQ(host->Details("message").size(), 2u) << Log();
  EXPECT_EQ(host->Details("reply").size(), 2u);
  EXPECT_EQ(Rows("RESULTCODE || '/' || AMT"), (std::vector<std::string>{"UNK/1050", "000/1250"}));
}

}  // namespace
}  // namespace quorlen
