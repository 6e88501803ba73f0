// Every follow-up finds its own original, end to end: the real QorlnSrv and
// KdrCom against the first processor's simulated host (a fresh approval code
// for every approval, its own item numbers), over IP and over the modem. Two
// like sales (one card, amount and receipt) voided each by its approval code
// reach the host as two voids of two items and a further void of either is
// refused before it is sent; a CT completes the pre-authorisation of its
// receipt, in one file and in two; a CT without a receipt completes only the
// one pre-authorisation that alone fits it or is refused as ambiguous; a
// second completion voids the first before it completes. The host's record
// equals the rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

constexpr const char* kCard = "5454545454545454";
constexpr const char* kOtherCard = "5555555555554444";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string rest = text;
  for (std::size_t at = rest.find('\n'); at != std::string::npos; at = rest.find('\n')) {
    lines.push_back(rest.substr(0, at));
    rest.erase(0, at + 1);
  }
  if (!rest.empty()) lines.push_back(rest);
  return lines;
}

class TWLFollowUpsTest : public TWLServerTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TWLServerTest::SetUp();
    if (GetParam()) {
      host_ = std::make_unique<testing::TarnwellIpHost>(root_.File("ip-host"), R"({"fresh_approvals": true})");
      UseIpHost(host_->Port());
    }
    // The host answers by itself, every dial alike, each approval its own code.
    InstallCalls({R"({"approve": true, "fresh_approvals": true})"});
  }

  std::vector<std::string> HostRequests() const {
    std::vector<std::string> requests;
    for (const std::string& hex : host_ ? host_->Details("message") : modem_->Details("message")) {
      requests.push_back(FromHex(hex));
    }
    return requests;
  }

  // Each line's answer, in order, as sent back to the point of sale.
  std::vector<std::string> SendLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    const std::string name = "FOLLOW" + std::to_string(++files_);
    WriteRequest(kMerchant + name + ".req", text);
    std::vector<std::string> answers;
    for (const std::string& answer : Lines(Answer(kMerchant + name + ".ans"))) {
      if (!answer.empty() && answer[0] == '"') answers.push_back(answer);
    }
    EXPECT_EQ(answers.size(), lines.size()) << Log();
    return answers;
  }
  std::string SendLine(const std::string& line) {
    const std::vector<std::string> answers = SendLines({line});
    return answers.empty() ? std::string() : answers[0];
  }

  // The newest row's value of the expression.
  std::string Newest(const std::string& expression, const std::string& where) {
    const std::vector<std::string> rows = Rows("case when " + where + " then " + expression + " end");
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
      if (!row->empty()) return *row;
    }
    return "<no row>";
  }

  std::unique_ptr<testing::TarnwellIpHost> host_;
  int files_ = 0;
};

bool Approved(const std::string& answer) { return answer.rfind("\"Y", 0) == 0; }

TEST_P(TWLFollowUpsTest, TwoLikeSalesAreVoidedEachByItsApprovalCodeAndOnlyOnce) {
  const std::string sale = std::string("C1,CLERK1,2501,") + kCard + ",3012,81.00";
  ASSERT_TRUE(Approved(SendLine(sale))) << Log();
  const std::string itemA = Stored("ITEMNO");
  const std::string approvalA = Stored("trim(APPROVALCODE)");
  ASSERT_TRUE(Approved(SendLine(sale))) << Log();
  const std::string itemB = Stored("ITEMNO");
  const std::string approvalB = Stored("trim(APPROVALCODE)");
  ASSERT_NE(itemA, itemB);
  ASSERT_NE(approvalA, approvalB);

  const std::string voidOf = std::string("C2,CLERK1,2501,") + kCard + ",3012,81.00,";
  struct TStep {
    const char* name;
    std::string line;
    std::string item;  // the item the host's void names; empty: refused before sending
    const char* refusal;
  };
  const TStep steps[] = {
      {"by receipt alone", std::string("C2,CLERK1,2501,") + kCard + ",3012,81.00", "", "Ambiguous"},
      {"A by its approval", voidOf + approvalA, itemA, nullptr},
      {"B by its approval", voidOf + approvalB, itemB, nullptr},
      {"A again", voidOf + approvalA, "", "already voided"},
      {"B again", voidOf + approvalB, "", "already voided"},
      {"either by receipt", std::string("C2,CLERK1,2501,") + kCard + ",3012,81.00", "", "already voided"},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.name);
    const std::size_t seen = HostRequests().size();
    const std::string answer = SendLine(step.line);
    const std::vector<std::string> requests = HostRequests();
    if (step.item.empty()) {
      EXPECT_FALSE(Approved(answer)) << answer;
      EXPECT_NE(answer.find(step.refusal), std::string::npos) << answer;
      EXPECT_EQ(requests.size(), seen) << Log();
      continue;
    }
    EXPECT_TRUE(Approved(answer)) << answer << Log();
    ASSERT_EQ(requests.size(), seen + 1) << Log();
    EXPECT_EQ(NumberOr(-1, HostRequestFields(requests.back()).at(9)), NumberOr(-1, step.item)) << requests.back();
  }
  // The host's record equals the rows: two sales, two voids of two items.
  EXPECT_EQ(Rows("TRANTYPE || '/' || RESULTCODE || '/' || cast(ITEMNO as integer)"),
            (std::vector<std::string>{"1/000/" + std::to_string(NumberOr(-1, itemA)), "1/000/" + std::to_string(NumberOr(-1, itemB)),
                                      "6/000/" + std::to_string(NumberOr(-1, itemA)),
                                      "6/000/" + std::to_string(NumberOr(-1, itemB))}));
  EXPECT_EQ(HostRequests().size(), 4u);
}

TEST_P(TWLFollowUpsTest, ACompletionFindsItsPreAuthorisationByReceiptOrIsRefused) {
  const std::string card = kCard;
  // One file: the pre-authorisation and its CT.
  std::vector<std::string> answers =
      SendLines({"C6,CLERK1,3001," + card + ",3012,20.00", "CT,CLERK1,3001," + card + ",3012,20.00,3.00"});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(Approved(answers[0])) << answers[0];
  EXPECT_TRUE(Approved(answers[1])) << answers[1] << Log();
  const std::string first = Newest("trim(APPROVALCODE)", "TRANTYPE = 7");
  EXPECT_EQ(Newest("trim(ORIGHOSTTRANSID)", "TRANTYPE = 12"), first);
  EXPECT_NE(HostRequests().back().find(first), std::string::npos) << HostRequests().back();

  // Two files.
  ASSERT_TRUE(Approved(SendLine("C6,CLERK1,3002," + card + ",3012,40.00")));
  const std::string second = Newest("trim(APPROVALCODE)", "TRANTYPE = 7");
  ASSERT_TRUE(Approved(SendLine("CT,CLERK1,3002," + card + ",3012,40.00,0.00"))) << Log();
  EXPECT_NE(HostRequests().back().find(second), std::string::npos) << HostRequests().back();
  EXPECT_EQ(Newest("trim(ORIGHOSTTRANSID)", "TRANTYPE = 12"), second);

  // Without a receipt: refused while two fit; the one that alone fits.
  const std::string other = kOtherCard;
  ASSERT_TRUE(Approved(SendLine("C6,CLERK1,3003," + other + ",3012,30.00")));
  const std::string a = Newest("trim(APPROVALCODE)", "TRANTYPE = 7");
  ASSERT_TRUE(Approved(SendLine("C6,CLERK1,3004," + other + ",3012,46.00")));
  std::size_t seen = HostRequests().size();
  std::string answer = SendLine("CT,CLERK1,," + other + ",3012,35.00,0.00");
  EXPECT_FALSE(Approved(answer));
  EXPECT_NE(answer.find("Ambiguous"), std::string::npos) << answer;
  EXPECT_EQ(HostRequests().size(), seen);
  answer = SendLine("CT,CLERK1,," + other + ",3012,30.00,0.00");
  EXPECT_TRUE(Approved(answer)) << answer << Log();
  ASSERT_EQ(HostRequests().size(), seen + 1);
  EXPECT_NE(HostRequests().back().find(a), std::string::npos) << HostRequests().back();

  // A second completion of the first pre-authorisation voids the first
  // completion before it completes, whatever code the host gave it.
  const std::string firstCompletionItem = Newest("ITEMNO", "TRANTYPE = 12 and trim(ORIGHOSTTRANSID) = '" + first + "'");
  seen = HostRequests().size();
  answer = SendLine("CT,CLERK1,3001," + card + ",3012,18.00,0.00");
  EXPECT_TRUE(Approved(answer)) << answer << Log();
  const std::vector<std::string> requests = HostRequests();
  ASSERT_EQ(requests.size(), seen + 2) << Log();
  EXPECT_EQ(NumberOr(-1, HostRequestFields(requests[seen]).at(9)), NumberOr(-1, firstCompletionItem)) << requests[seen];
  EXPECT_NE(requests[seen + 1].find(first), std::string::npos) << requests[seen + 1];
  // The host's record equals the rows: every request it got has its row.
  EXPECT_EQ(Rows("QVID").size(), requests.size()) << Log();
}

INSTANTIATE_TEST_SUITE_P(Links, TWLFollowUpsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Ip" : "Modem"; });

}  // namespace
}  // namespace quorlen
