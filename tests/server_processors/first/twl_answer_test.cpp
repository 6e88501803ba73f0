// The host's answers end to end through the real QorlnSrv and KdrCom, against
// the first processor's simulated host: an answer that cannot be read after
// the host may have moved money takes the time-out path (the reversal where
// the link has one, an audit entry and trace with the card masked, a row whose
// outcome is unknown), valid answers with empty optional fields stand, and
// over IP an answer is only ever taken for the request it answers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/com/link_failures.h"
#include "common/store/qv_database.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/event_log.h"
#include "platform/system_root.h"
#include "tests/common/efsnet/efsnet_peer.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

constexpr const char* kVisa = "4111111111111111";

std::string Fields(const std::vector<std::string>& fields) {
  std::string text;
  for (const std::string& field : fields) text += (text.empty() ? "" : std::string(1, kFS)) + field;
  return text;
}

// A status block of its own for each answer, so that none repeats another.
std::string Status(int call, const std::string& action = "000") {
  return "0612081345" + std::to_string(10 + call) + action;
}

std::string Card(const std::string& type, const std::string& amount, const std::string& receipt) {
  return "<TRANSACTIONTYPE>" + type + "</TRANSACTIONTYPE><ACCOUNT>" + std::string(kVisa) +
         "</ACCOUNT><EXPIRATION>2712</EXPIRATION><AMOUNT>" + amount + "</AMOUNT><RECEIPT>" + receipt + "</RECEIPT>";
}

class TWLAnswerTest : public TWLServerTest {
 protected:
  // The audit entries that name an unknown outcome; none shows the card.
  std::size_t UnknownOutcomeAudits() {
    std::size_t count = 0;
    for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log"))) {
      for (const std::string& text : entry.strings) {
        EXPECT_EQ(text.find(kVisa), std::string::npos) << text;
        if (text.find(kOutcomeUnknownText) != std::string::npos) ++count;
      }
    }
    return count;
  }

  static std::string Queue(const std::vector<std::string>& answers) {
    std::string queue;
    for (const std::string& answer : answers) queue += std::string(queue.empty() ? "" : ", ") + "\"" + Json(answer) + "\"";
    return "[" + queue + "]";
  }
};

const std::string kApproved = "<RESULT_SUCCESS>T</RESULT_SUCCESS>";
const std::string kDeclined = "<RESULT_SUCCESS>F</RESULT_SUCCESS>";

TEST_F(TWLAnswerTest, OverIpAnUnreadableAnswerIsReversedAndKeptAsUnknownWhileValidSparseAnswersStand) {
  const std::vector<std::string> answers = {
      // The sale's approval names another amount: not its answer, which
      // never comes.
      Fields({"L1", "AP", "0001", "0001", "9999", Status(1), "Y", "111111", "9999"}),
      // The reversal that follows it.
      ReversalAnswer("00", 2),
      // A return's answer cut before its status block.
      Fields({"L1", "AP", "0001", "0002", ""}),
      // A return approved without an approval code; the next return's too.
      Fields({"L1", "AP", "0001", "0003", "", Status(4), "", "", "1234C"}),
      // A pre-authorisation holds funds outside the batch: no batch or item number.
      Fields({"L1", "AP", "", "", "", Status(5), "Y", "654321", "1050"}),
  };
  testing::TarnwellIpHost host(root_.File("ip-host"), "{\"queue\": " + Queue(answers) + "}");
  // The sale waits for its own answer, which never comes, for 3 s.
  UseIpHost(host.Port());
  merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "3000");
  Install({});

  EXPECT_NE(Send("SALE", Card("QV_SALE", "10.50", "R1")).find(kDeclined), std::string::npos);
  const std::string refused = Send("RETURN1", Card("QV_RETURN", "12.34", "R2"));
  // Gone out and unreadable: the text says the outcome is unknown (no reversal for a return).
  EXPECT_NE(refused.find("<RESULT_DESCRIPTION>" + WithOutcomeUnknown("Error in Response message from Host") +
                         "</RESULT_DESCRIPTION>"),
            std::string::npos)
      << refused;
  const std::string returned = Send("RETURN2", Card("QV_RETURN", "12.34", "R3"));
  EXPECT_NE(returned.find(kApproved), std::string::npos) << returned;
  EXPECT_NE(returned.find("<RESULT_APPROVALCODE>000000</RESULT_APPROVALCODE>"), std::string::npos) << returned;
  const std::string held = Send("PREAUTH", Card("QV_PREAUTH", "10.50", "R4") + "<ZIP>55401</ZIP>");
  EXPECT_NE(held.find(kApproved), std::string::npos) << held;
  EXPECT_NE(held.find("<RESULT_APPROVALCODE>654321</RESULT_APPROVALCODE>"), std::string::npos) << held;

  // The sale, its reversal (type 2: the keyed sale went with the store's
  // default ZIP code), the two returns and the pre-authorisation; the refused
  // return has no reversal.
  const std::vector<std::string> messages = host.Details("message");
  ASSERT_EQ(messages.size(), 5u) << Log();
  EXPECT_NE(FromHex(messages[1]).find("CM1173031"), std::string::npos) << FromHex(messages[1]);
  EXPECT_NE(FromHex(messages[1]).find(kFS + std::string("1050") + kFS), std::string::npos);
  // Each refused answer is a row whose outcome is unknown, with the
  // request's amount and the masked card; each valid answer is stored once.
  EXPECT_EQ(Rows("RESULTCODE"), (std::vector<std::string>{"UNK", "UNK", "000", "000"}));
  EXPECT_EQ(Rows("ifnull(AMT, '')"), (std::vector<std::string>{"1050", "1234", "-1234", "1050"}));
  EXPECT_EQ(Rows("TRANTYPE"), (std::vector<std::string>{"1", "4", "4", "7"}));
  EXPECT_EQ(Rows("ifnull(ITEMNO, '') || '/' || ifnull(APPROVALCODE, '')"),
            (std::vector<std::string>{"/", "/", "0003/", "/654321"}));
  EXPECT_EQ(Rows("ACCOUNTX"), std::vector<std::string>(4, MaskAccount(kVisa)));
  for (const std::string& description : Rows("DESCRIPTION")) {
    if (description.starts_with(kOutcomeUnknownText)) continue;
    EXPECT_EQ(description, "AP");
  }
  EXPECT_EQ(UnknownOutcomeAudits(), 2u);
  const std::string log = Log();
  // The sale's answer that names another amount is passed over: the sale timed out.
  EXPECT_NE(log.find("CCPurchaseReq return code:  H32"), std::string::npos) << log;
  EXPECT_NE(log.find("CCReturnReq- the host's answer could not be read"), std::string::npos) << log;
  EXPECT_NE(log.find("CCParReversalReq - Contacting Processor..."), std::string::npos) << log;
  EXPECT_EQ(log.find(kVisa), std::string::npos);
}

TEST_F(TWLAnswerTest, OnTheModemAnUnreadableAnswerIsKeptAsUnknownWithoutAReversal) {
  // An approval with a NUL in its approval code.
  std::string answer = Json(Fields({"L1", "AP", "0001", "0001", "1050", Status(1), "Y", "12@3456", "1050"}));
  InstallCalls({R"({"default": ")" + answer.replace(answer.find('@'), 1, "\\u0000") + "\"}"});
  EXPECT_NE(Send("SALE", Card("QV_SALE", "10.50", "R1") + "<ZIP>55401</ZIP>").find(kDeclined), std::string::npos);
  EXPECT_EQ(Rows("RESULTCODE || '/' || AMT || '/' || TRANTYPE"), std::vector<std::string>{"UNK/1050/1"});
  EXPECT_EQ(UnknownOutcomeAudits(), 1u);
  EXPECT_EQ(modem_->Details("message").size(), 1u);
  EXPECT_EQ(Log().find("CCParReversalReq"), std::string::npos);
}

// A host (or gateway) that sends every answer twice, and two declines that
// are byte for byte the same: each sale takes its own answer, the copies
// never answer a later sale, and both declines are taken as declines.
TEST_F(TWLAnswerTest, OverIpEachRequestTakesItsOwnAnswerAndIdenticalAnswersAreBothTaken) {
  const std::string decline = Fields({"L1", "DECLINED", "", "", "", Status(9, "005")});
  const std::vector<std::string> answers = {Approval("111111", 1), Approval("222222", 2), Approval("333333", 3),
                                            decline, decline};
  testing::TarnwellIpHost host(root_.File("ip-host"), "{\"queue\": " + Queue(answers) + ", \"twice\": true}");
  InstallIp(host);
  const std::vector<std::string> expected = {"111111", "222222", "333333"};
  for (std::size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const std::string answer = Send("SALE" + std::to_string(k), Card("QV_SALE", "10.50", "R" + std::to_string(k)) +
                                                                    "<ZIP>55401</ZIP>");
    if (k < expected.size()) {
      EXPECT_NE(answer.find("<RESULT_APPROVALCODE>" + expected[k] + "</RESULT_APPROVALCODE>"), std::string::npos)
          << answer << Log();
    } else {
      EXPECT_NE(answer.find("<RESULT_DESCRIPTION>DECLINED</RESULT_DESCRIPTION>"), std::string::npos) << answer;
    }
  }
  EXPECT_EQ(Rows("RESULTCODE"), (std::vector<std::string>{"000", "000", "000", "005", "005"}));
  EXPECT_EQ(Rows("ifnull(APPROVALCODE, '')"), (std::vector<std::string>{"111111", "222222", "333333", "", ""}));
  // Five sales, sent once each, no reversal; each after the first on a new
  // connection, the old one holding a copy nobody asked for.
  EXPECT_EQ(host.Details("message").size(), 5u);
  EXPECT_EQ(host.Details("connect").size(), 5u);
  EXPECT_EQ(Log().find("CCParReversalReq"), std::string::npos);
  EXPECT_EQ(UnknownOutcomeAudits(), 0u);
}

}  // namespace
}  // namespace quorlen
