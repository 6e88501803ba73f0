// Stored-value approvals are taken only with the amounts the row and the
// point of sale's answer need, written in the host's unit (whole cents and a
// sign position); a decline is read as it comes. Valid answers of every class
// with every optional part empty are taken.
#include "tests/FZCom/messages/response_cases.h"

namespace quorlen::testing {
namespace {

using ApprovalAmountTest = FZRequestTest;

// The head of an answer with the host's response code.
string Head(const string& code, const string& response, const string& indicator) {
  string head = AnswerHead(code, indicator);
  head.replace(head.find(code + "0000") + code.size(), 4, response);
  return head;
}

// The result group with these balance and amount texts.
string Result(const string& balance, const string& amount) {
  return "H123|" + balance + "|1000+|" + amount + "|F5|F6|";
}

TEST_F(ApprovalAmountTest, AmountsInTheHostsUnit) {
  for (const char* amount : {"1500+", "2500-", "0+", "0000001597+", "  1597+", "1597 "}) {
    EXPECT_TRUE(IsFZAmount(amount)) << amount;
  }
  for (const char* amount : {"", "+", "1500", "10.00", "10.00+", "1,500+", "-1500", "15a0+", "1500+-", "1500C",
                             "\t1500+"}) {
    EXPECT_FALSE(IsFZAmount(amount)) << amount;
  }
  for (const char* code : {"0045", "0046", "0047", "0048", "0049"}) EXPECT_TRUE(IsFZApproval(code)) << code;
  for (const char* code : {"0000", "0044", "0050", "", "45"}) EXPECT_FALSE(IsFZApproval(code)) << code;
}

TEST_F(ApprovalAmountTest, ApprovalsWithoutTheirAmountsAreNotWhole) {
  const string middle = SVMiddle(' ');
  struct Case {
    const char* name;
    string answer;
    std::function<TRead(std::string_view)> read;
    bool whole;
  } cases[] = {
      // Refused: an approval that would store or answer a wrong amount.
      {"redemption approved without an amount", Head("0103", "0045", "0010") + middle + Result("2500+", "") + "ABOK|",
       Reader<CSVRedemptionResp>(), false},
      {"redemption approved with a decimal amount", Head("0103", "0045", "0010") + middle + Result("2500+", "10.00") +
       "ABOK|", Reader<CSVRedemptionResp>(), false},
      {"redemption approved with a decimal balance", Head("0103", "0046", "0000") + middle + Result("25.00+", "1000+"),
       Reader<CSVRedemptionResp>(), false},
      {"issuance approved without a balance", Head("0101", "0045", "0000") + middle + Result("", "1000+"),
       Reader<CSVIssuanceResp>(), false},
      {"balance inquiry approved with a balance of letters", Head("0108", "0045", "0000") + middle + Result("ABC+", ""),
       Reader<CSVBalInquiryResp>(), false},
      {"batch close-out approved without its total", Head("0110", "0049", "0000") + "H9|||1000+|F5|F6|",
       Reader<CSVBatchCloseOutResp>(), false},
      // Taken: what the layouts allow empty, and declines as they come.
      {"redemption approved, its announced description empty and ending the answer",
       Head("0103", "0045", "0010") + middle + Result("2500+", "1000+") + "AB", Reader<CSVRedemptionResp>(), true},
      {"redemption approved, no optional group", Head("0103", "0045", "0000") + middle + Result("2500+", "1000+"),
       Reader<CSVRedemptionResp>(), true},
      {"redemption approved, empty previous balance", Head("0103", "0045", "0000") + middle +
       "H123|2500+||1000+|F5|F6|", Reader<CSVRedemptionResp>(), true},
      {"void approved without an amount", Head("0105", "0045", "0000") + middle + Result("2500+", ""),
       Reader<CSVTranVoidResp>(), true},
      {"activation approved without an amount", Head("0102", "0045", "0000") + middle + Result("2500+", ""),
       Reader<CSVActivationResp>(), true},
      {"balance inquiry approved", Head("0108", "0045", "0000") + middle + Result("1597+", ""),
       Reader<CSVBalInquiryResp>(), true},
      {"batch close-out approved", Head("0110", "0045", "0000") + "H9|1597+|0+|0+|F5|F6|",
       Reader<CSVBatchCloseOutResp>(), true},
      {"redemption declined without amounts", Head("0103", "0041", "0010") + middle + Result("", "") + "ABLIMIT|",
       Reader<CSVRedemptionResp>(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.read(Answer(c.answer)).whole, c.whole) << Shown(c.answer);
    EXPECT_EQ(c.read(Fs(c.answer)).whole, c.whole) << "without the ETX";
  }
}

}  // namespace
}  // namespace quorlen::testing
