// The outcomes as the real server, the real KdrCom and the simulated first
// processor make them, told in every answer form and read as the clerk's
// terminal reads them: a sale and a return the host took without answering
// are never a decline in the fixed record ("5", the record's time-out); an
// IP gateway that refuses connections reached no host, and every answer and
// the clerk's box say "not sent"; a link program that ended in the middle of
// the call is named in the audit in the words the clerk reads.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/submission/answer_file.h"
#include "platform/event_log.h"
#include "terminal/shell/answer_display.h"
#include "tests/support/free_port.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

using OutcomeFormsTest = TWLServerTest;

// A 256-character fixed record of the card family: the code in columns
// 61-62, the card, its expiry (YYMM) and the amount.
std::string FixedRecord(const std::string& code, const std::string& amount) {
  std::string record(256, ' ');
  record.replace(60, 2, code);
  record.replace(36, 16, "4111111111111111");
  record.replace(56, 4, "1227");  // read as YYMM and given as MMYY: 2712
  record.replace(63, amount.size(), amount);
  record.replace(160, 5, "55401");
  return record;
}

std::string ResultText(const std::string& record) {
  const std::string columns = record.substr(0, std::min<std::size_t>(21, record.size()));
  return columns.substr(0, columns.find_last_not_of(' ') + 1);
}

std::string AuditText(const std::string& file) {
  std::string text;
  for (const TEventLogEntry& entry : ReadEventLogFile(file)) {
    for (const std::string& part : entry.strings) text += part + "\n";
  }
  return text;
}

TEST_F(OutcomeFormsTest, AFixedRecordSaleOrReturnOfUnknownOutcomeIsNoDecline) {
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"silent": ["purchase", "return"], "approve": true})");
  UseIpHost(host.Port());
  merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "1000");
  Install({});
  const struct {
    const char* kind;
    const char* code;
    const char* amount;
  } requests[] = {{"sale", "01", "12.50"}, {"return", "02", "61.23"}};
  for (const auto& r : requests) {
    SCOPED_TRACE(r.kind);
    const std::string name = std::string("FIXED") + r.code;
    WriteRequest(kMerchant + name + ".inp", FixedRecord(r.code, r.amount));
    const std::string answer = Answer(kMerchant + name + ".out");
    ASSERT_EQ(answer.size(), 128u) << answer;
    EXPECT_EQ(ResultText(answer), WordsOf(TOutcome::Unknown).fixedRecord) << answer << "\n" << Log();
    EXPECT_EQ(answer.find("NOT CAPTURED"), std::string::npos) << answer;
  }
  // Each reached the host; each row is of unknown outcome.
  EXPECT_GE(host.CountWhenAt("message", 2, std::chrono::seconds(30)), 2u) << Log();
  for (const std::string& row : Rows("RESULTCODE || '|' || TRANTYPE")) EXPECT_TRUE(row.starts_with("UNK|")) << row;
}

TEST_F(OutcomeFormsTest, AGatewayRefusingConnectionsIsNotSentInEveryAnswerAndTheClerksBox) {
  testing::ClosedPort gateway;
  ASSERT_NE(gateway.Port(), 0);
  UseIpHost(gateway.Port());
  Install({});
  const std::string xml = Send("XMLSALE", kCutSaleFields);
  const std::string line = SendRequest("LINESALE", "C1,CLERK1,1001,5454545454545454,2712,12.50,55401,1 MAIN ST,123");
  WriteRequest(kMerchant + "FIXEDSALE.inp", FixedRecord("01", "12.50"));
  const std::string fixed = Answer(kMerchant + "FIXEDSALE.out");
  for (const TReadAnswer& a : ReadAnswers(xml, line)) {
    SCOPED_TRACE(std::string(a.layout) + ": " + a.answer.message + " / " + a.answer.approvalCode);
    EXPECT_FALSE(a.answer.approved);
    EXPECT_TRUE(SaysNotSent(a.answer.message)) << xml << "\n" << line;
    EXPECT_EQ(OutcomeOf(false, a.answer.approvalCode, a.answer.message), TOutcome::NotSent);
    const TRefusalBox box = RefusalBox(a.answer.message, a.answer.approvalCode);
    EXPECT_TRUE(box.text.starts_with(kNotSentText)) << box.text;
    EXPECT_NE(box.text.find("IP Connection refused - not sent"), std::string::npos) << box.text;
  }
  EXPECT_EQ(ResultText(fixed), WordsOf(TOutcome::NotSent).fixedRecord) << fixed;
  // The trace says it as the answers do; nothing reached a host, no row of
  // unknown outcome stands for it.
  EXPECT_NE(Log().find("IP Connection refused - not sent"), std::string::npos) << Log();
  for (const std::string& row : Rows("RESULTCODE")) EXPECT_NE(row, "UNK");
}

// KdrCom ends after the sale went out and before the host's answer came.
TEST_F(OutcomeFormsTest, ALinkProgramThatEndedIsNamedInTheAuditAsTheClerkReadsIt) {
  InstallCalls({R"({"default": ")" + Json(Approval("12345")) + R"(", "slow": 3})"});
  WriteRequest(kMerchant + "CUT.req", "C1,CLERK1,1001,4111111111111111,2712,10.50,55401,1 MAIN ST,123\r\n");
  ASSERT_TRUE(Eventually([&] { return !modem_->Details("message").empty(); }));
  testing::KillProgramsOfThisRoot("KdrCom");
  const TAnswerResult answer = ReadCommaSeparatedAnswer(Answer(kMerchant + "CUT.ans"));
  const std::optional<std::string> box = OutcomeUnknownMessage(answer.message, answer.approvalCode);
  ASSERT_TRUE(box.has_value()) << answer.message;
  EXPECT_NE(box->find(std::string("H264 ") + kLinkProgramEndedText), std::string::npos) << *box;
  const std::string audit = root_.File("events.log");
  EXPECT_TRUE(Eventually([&] { return AuditText(audit).find(kLinkProgramEndedText) != std::string::npos; }))
      << AuditText(audit);
  EXPECT_EQ((AuditText(audit) + Log()).find("The object's server has disconnected"), std::string::npos);
}

}  // namespace
}  // namespace quorlen
