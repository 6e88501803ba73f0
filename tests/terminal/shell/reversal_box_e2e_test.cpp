// What the clerk's box says of a sale over IP/SSL whose answer never came,
// with the real server, the real KdrCom and the simulated host: the host
// takes the sale without answering it and approves the reversal that
// follows. The point of sale's answer says the reversal was approved, in the
// XML answer and in the comma-separated answer line alike, and the box the
// terminal makes of each, read by its own answer readers, says the sale was
// taken back and may be run again; the rows say reversed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/com/link_failures.h"
#include "common/submission/answer_file.h"
#include "terminal/shell/answer_display.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

using ReversalBoxTest = TWLServerTest;

// The box's first part: its sentence, without the code and text below it.
std::string Sentence(const std::optional<std::string>& box) {
  return box ? box->substr(0, box->find("\n\n")) : std::string("<no box>");
}

TEST_F(ReversalBoxTest, ASaleTheHostTookBackAfterItsTimeOutIsToldAsTakenBack) {
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"silent": ["purchase"], "approve": true})");
  // No modem to fail over to: the reversal goes to the same host.
  UseIpHost(host.Port());
  merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "1000");
  Install({});
  const std::string xml = Send("XMLSALE", kCutSaleFields);
  const std::string line = SendRequest("LINESALE", "C1,CLERK1,1001,5454545454545454,2712,12.50,55401,1 MAIN ST,123");
  for (const TReadAnswer& a : ReadAnswers(xml, line)) {
    SCOPED_TRACE(std::string(a.layout) + ": " + a.answer.message + " / " + a.answer.approvalCode);
    EXPECT_FALSE(a.answer.approved);
    EXPECT_TRUE(SaysOutcomeUnknown(a.answer.message));
    EXPECT_EQ(AnswerReversalOf(a.answer.message), TAnswerReversal::Approved) << xml << "\n" << line;
    const std::optional<std::string> box = OutcomeUnknownMessage(a.answer.message, a.answer.approvalCode);
    EXPECT_EQ(Sentence(box), kTakenBackClerkText);
  }
  // Each sale and its reversal reached the host, and each row says reversed.
  EXPECT_EQ(host.CountWhenAt("message", 4, std::chrono::seconds(30)), 4u) << Log();
  const std::vector<std::string> rows = Rows("RESULTCODE || '|' || DESCRIPTION");
  ASSERT_EQ(rows.size(), 2u) << Log();
  for (const std::string& row : rows) {
    EXPECT_TRUE(row.starts_with("UNK|")) << row;
    EXPECT_TRUE(row.ends_with("; reversed")) << row;
  }
}

}  // namespace
}  // namespace quorlen
