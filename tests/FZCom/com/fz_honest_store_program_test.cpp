// An honest gift host and a store's run of gift kinds on the held line:
// activations, redemptions and balance inquiries of one amount on two cards
// and twice on one card, and a void, each approved by the host with one
// response code. The rules against copies of an earlier answer cost such a
// store nothing: every request takes its own approval and stores it
// approved, no frame is reported as one no request took, and the run is one
// call.
#include "tests/FZCom/com/fz_transactions_fixture.h"

namespace quorlen::testing {
namespace {

const string kCardA = "6035710000001111";
const string kCardB = "6035710000002222";

TEST_F(FZTransactionsTest, AnHonestStoresRunOfAlikeRequestsTakesEveryApprovalOnOneCall) {
  StartHost({}, ", \"approve\": true, \"response\": \"0045\", \"ledger\": true");
  int reference = 0;
  const auto next = [&] { return std::to_string(++reference); };
  std::vector<string> codes;
  const auto took = [&](HRESULT result, const string& code) {
    EXPECT_EQ(result, S_OK) << ErrorText();
    codes.push_back(code);
  };
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    string code = "kept";
    for (const string& card : {kCardA, kCardB}) {
      took(storeValue_->SVActivationReq("12", "1", next(), "", "", "3", 1, card, "RD1", "2500", "", "", "", "", "", "",
                                        "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", code),
           code);
    }
    for (const string& card : {kCardA, kCardB, kCardA}) {
      took(storeValue_->SVRedemptionReq("12", "1", next(), "", "", "3", 1, card, "RD1", "1000", "", "", "", code), code);
    }
    const string redeemedTwice = std::to_string(reference);
    for (const string& card : {kCardA, kCardB}) {
      took(storeValue_->SVBalInquiryReq("12", "1", next(), "", "", "3", 1, card, "", "", "", "", "", code), code);
    }
    took(storeValue_->SVTranVoid("12", "1", next(), "", "", "3", 1, kCardA, "RD1", "1", redeemedTwice, "", "", "", "",
                                 code),
         code);
    took(storeValue_->SVRedemptionReq("12", "1", next(), "", "", "3", 1, kCardB, "RD1", "500", "", "", "", code), code);
  }
  const std::size_t requests = static_cast<std::size_t>(reference);
  EXPECT_EQ(codes, std::vector<string>(requests, "0045"));
  EXPECT_EQ(Rows("RESULTCODE"), std::vector<string>(requests, "0045"));
  EXPECT_EQ(Messages().size(), requests);
  EXPECT_EQ(AuditTexts("Host answer no request took"), std::vector<string>{});
  EXPECT_EQ(modem_->Details("dial").size(), 1u);
}

}  // namespace
}  // namespace quorlen::testing
