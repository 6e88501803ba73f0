// What FennickCom reports of a frame no request took: an approval of a kind
// that moves value, with its kind, amount and the card's last four; nothing
// for a decline, an inquiry, a close-out or a frame that cannot be read.
#include "FZCom/com/fz_unclaimed_answer.h"
#include "tests/FZCom/com/fz_transactions_fixture.h"

namespace quorlen::testing {
namespace {

bool Holds(const string&, const string&, const string&) { return true; }

struct TCase {
  const char* name;
  string frame;
  string text;  // what the report says after "the host approved ", empty for none
};

TEST(FZUnclaimedAnswerTest, OnlyAnApprovalThatMovedValueIsReportedAndOnlyItsLastFour) {
  const TCase cases[] = {
      {"a redemption's approval", SVAnswerOf("0103", "0045"),
       "SV REDEMPTION for $15.00 on the card ending 1234 that no request took (response code 0045, batch 1, "
       "reference 2, host transaction id H123); the request before it on the line: SV ISSUANCE of $25.00, card "
       "ending 1111. Compare it with the host's report of the card"},
      {"an issuance approved with 0000", SVAnswerOf("0101"), "SV ISSUANCE for $15.00 on the card ending 1234"},
      {"a void's approval", SVAnswerOf("0105", "0046"), "SV TRANSACTION VOID for $15.00 on the card ending 1234"},
      {"a loyalty redemption's approval", LoyAnswerOf("0203"), "LOY REDEMPTION for $5.00 on the card ending 6000"},
      {"a redemption's decline", SVAnswerOf("0103", "0041"), ""},
      {"a balance inquiry's approval", SVAnswerOf("0104", "0045"), ""},
      {"a close-out's approval", SVAnswerOf("0110", "0045"), ""},
      {"a redemption's approval cut before its amounts", SVAnswerOf("0103", "0045").substr(0, 90), ""},
      {"garbage", "\x01\x02 garbage", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const string text = FZUnclaimedAnswerText(c.frame, "SV ISSUANCE of $25.00, card ending 1111", nullptr);
    if (c.text.empty()) {
      EXPECT_EQ(text, "");
      continue;
    }
    EXPECT_TRUE(text.starts_with("the host approved " + c.text)) << text;
    EXPECT_EQ(text.find("6035710000001234"), string::npos) << text;
  }
  EXPECT_TRUE(FZUnclaimedAnswerText(SVAnswerOf("0103", "0045"), "", Holds)
                  .ends_with("the request before it on the line: none. The store holds the row of that reference "
                             "number: the host sent its answer again"));
}

TEST(FZUnclaimedAnswerTest, ARequestIsSummedUpByItsKindAmountAndLastFour) {
  EXPECT_EQ(FZUnclaimedSummary("SV REDEMPTION", "1500", "6035710000001234"),
            "SV REDEMPTION of $15.00, card ending 1234");
  EXPECT_EQ(FZUnclaimedSummary("SV BATCH CLOSEOUT", "", ""), "SV BATCH CLOSEOUT");
}

}  // namespace
}  // namespace quorlen::testing
