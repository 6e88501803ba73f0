// The words of a completion that replaced an earlier capture: one row for
// each outcome, each fit for every answer form (no byte an answer line or
// record would turn into another), the earlier amount said where it is
// known, and a warning wherever no capture is known to stand.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "server/processors/base/replaced_capture.h"

namespace quorlen {
namespace {

TEST(ReplacedCaptureWords, EachOutcomeHasWordsEveryAnswerFormCarries) {
  std::set<TReplacedCapture> seen;
  for (const TReplacedCaptureWords& words : ReplacedCaptureWords()) {
    SCOPED_TRACE(words.Words);
    EXPECT_TRUE(seen.insert(words.Outcome).second);
    const std::string text = ReplacedCaptureText(words.Outcome, "27.00");
    EXPECT_EQ(text.find_first_of(",\"\r\n;<>&"), std::string::npos);
    EXPECT_EQ(text.find("{A}"), std::string::npos);
    // Only a capture made again is known to stand.
    EXPECT_EQ(words.Warned, words.Outcome != TReplacedCapture::Restored);
  }
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_NE(ReplacedCaptureText(TReplacedCapture::Restored, "27.00").find("27.00 stands"), std::string::npos);
}

// A capture made again that may have gone is never told "not captured":
// the owner completing it again would capture twice.
TEST(ReplacedCaptureWords, AnEarlierCaptureMadeAgainIsToldNotCapturedOnlyWhereItMovedNothing) {
  struct TCase {
    bool restored;
    TOutcome outcome;
    TReplacedCapture told;
  };
  const TCase cases[] = {
      {true, TOutcome::Approved, TReplacedCapture::Restored},
      {false, TOutcome::Declined, TReplacedCapture::NotRestored},
      {false, TOutcome::NotSent, TReplacedCapture::NotRestored},
      {false, TOutcome::TakenBack, TReplacedCapture::NotRestored},
      {false, TOutcome::Unknown, TReplacedCapture::RestoreUnknown},
      {false, TOutcome::ReversalSent, TReplacedCapture::RestoreUnknown},
      {false, TOutcome::ReversalDue, TReplacedCapture::RestoreUnknown},
      {false, TOutcome::ReversalDeclined, TReplacedCapture::RestoreUnknown},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(RestoreOutcome(c.restored, c.outcome), c.told) << static_cast<int>(c.outcome);
  }
}

TEST(ReplacedCaptureWords, ALineIsAnsweredFromItsNewestRowOnlyWhereThatSaysWhatStands) {
  const struct {
    TLineCaptures line;
    bool newestApprovedSettlement;
    bool fromNewestRow;
  } cases[] = {
      {{false, 0}, false, true},  // a completion that replaced nothing
      {{false, 1}, true, true},
      {{true, 0}, false, false},  // the void alone
      {{true, 1}, false, false},  // the new settlement declined, not made again yet
      {{true, 1}, true, true},    // the new settlement approved
      {{true, 2}, true, false},   // the earlier made again after a decline
      {{true, 2}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsweredFromNewestRow(c.line, c.newestApprovedSettlement), c.fromNewestRow)
        << c.line.VoidedACapture << " " << c.line.Settlements << " " << c.newestApprovedSettlement;
  }
}

}  // namespace
}  // namespace quorlen
