// What FennickCom reports of a frame no request took: an approval of a kind
// that moves value, with its kind, amount and the card's last four; nothing
// for a decline, an inquiry, a close-out or a frame that cannot be read.
#include "FZCom/com/fz_unclaimed_answer.h"

#include <array>

#include "tests/FZCom/com/fz_transactions_fixture.h"

namespace quorlen::testing {
namespace {

// The one row the store holds in the tests of the endings: batch, reference
// number, response code, amount in cents, the card's last four.
std::array<string, 5> g_storedRow;

bool Holds(const string& batchNo, const string& batchRefNo, const string& responseCode, const string& amountCents,
           const string& lastFour) {
  return std::array<string, 5>{batchNo, batchRefNo, responseCode, amountCents, lastFour} == g_storedRow;
}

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
       "ending 1111. A charge may stand at the host. Compare it with the host's report of the card"},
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
}

// "Sent again, nothing to be done" only where the store's row of that
// reference number is of the frame's amount and card: a host that started
// its reference numbers again names a row the store holds with a charge of
// its own, which may stand at the host.
TEST(FZUnclaimedAnswerTest, AResendIsSaidOnlyWhereTheRowsAmountAndCardAreTheFrames) {
  const string resent = "The store holds the row of that reference number, amount and card: the host sent its answer "
                        "again";
  const string mayStand = "A charge may stand at the host. Compare it with the host's report of the card";
  const struct {
    const char* name;
    std::array<string, 5> row;
    const string& ending;
  } cases[] = {
      {"the row's own answer again", {"1", "2", "0045", "1500", "1234"}, resent},
      {"a row of another amount", {"1", "2", "0045", "1000", "1234"}, mayStand},
      {"a row of another card", {"1", "2", "0045", "1500", "9999"}, mayStand},
      {"a row of another reference number", {"1", "3", "0045", "1500", "1234"}, mayStand},
      {"a row of another response code", {"1", "2", "0041", "1500", "1234"}, mayStand},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_storedRow = c.row;
    const string text = FZUnclaimedAnswerText(SVAnswerOf("0103", "0045"), "", Holds);
    EXPECT_NE(text.find("the request before it on the line: none. " + c.ending), string::npos) << text;
  }
  g_storedRow = {};
}

TEST(FZUnclaimedAnswerTest, ARequestIsSummedUpByItsKindAmountAndLastFour) {
  EXPECT_EQ(FZUnclaimedSummary("SV REDEMPTION", "1500", "6035710000001234"),
            "SV REDEMPTION of $15.00, card ending 1234");
  EXPECT_EQ(FZUnclaimedSummary("SV BATCH CLOSEOUT", "", ""), "SV BATCH CLOSEOUT");
}

}  // namespace
}  // namespace quorlen::testing
