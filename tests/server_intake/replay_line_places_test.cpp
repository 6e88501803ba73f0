// Where each line of a replay goes by its answer: the writer of the ".err"
// file and the take-back read the one table, and only a line the processor
// never acted on is kept to be sent again whole.
#include "server/intake/replay_line_places.h"

#include <gtest/gtest.h>

#include <string>

#include "common/com/link_failures.h"
#include "server/core/answer_text.h"

namespace quorlen {
namespace {

using P = TReplayLinePlace;

// A declined answer line as the answer file writes it.
std::string Answer(const std::string& code, const std::string& description) {
  return "\"N" + AnswerText(code, TAnswerLayout::CommaLine) + " " +
         AnswerText(description, TAnswerLayout::CommaLine) + "\"";
}

TEST(ReplayLinePlacesTest, EveryOutcomeHasItsPlaceAndOnlyTheUnactedAreSentAgain) {
  for (const TReplayLineRule& rule : ReplayLineRules()) {
    SCOPED_TRACE(rule.told);
    EXPECT_EQ(&ReplayLineRuleOf(rule.outcome), &rule);
    const bool unacted =
        rule.outcome == TOutcome::Declined || rule.outcome == TOutcome::NotSent || rule.outcome == TOutcome::TakenBack;
    EXPECT_EQ(rule.place == P::KeptToSendAgain, unacted);
  }
  EXPECT_EQ(ReplayLineRules().size(), OutcomeWordsTable().size());
}

TEST(ReplayLinePlacesTest, AnAnswerLineIsReadToItsPlace) {
  const std::string timedOut = "Connection Timed out";
  const struct {
    const char* name;
    std::string line;
    P place;
  } cases[] = {
      {"approved", "\"Y123456\"", P::Answered},
      {"approved with AVS", "\"Y123456YY\"", P::Answered},
      {"declined by the host", Answer("05", "DECLINED"), P::KeptToSendAgain},
      {"declined before any host", Answer("0QV", "Force - The original Pre-Auth ..."), P::KeptToSendAgain},
      {"not sent", Answer("H32", WithNotSent(timedOut)), P::KeptToSendAgain},
      {"cut by a stop", Answer("", WithNotSent("Not processed: the server was asked to stop")), P::KeptToSendAgain},
      {"taken back", Answer("H32", WithReversalApproved(WithOutcomeUnknown(timedOut))), P::KeptToSendAgain},
      {"timed out after it went", Answer("H32", WithOutcomeUnknown(timedOut)), P::StaysWithRow},
      {"unreadable answer", Answer("H09", WithOutcomeUnknown("Invalid response")), P::StaysWithRow},
      {"reversal due", Answer("H32", WithReversalDue(WithOutcomeUnknown(timedOut))), P::StaysWithRow},
      {"reversal declined", Answer("H32", WithReversalDeclined(WithOutcomeUnknown(timedOut))), P::StaysWithRow},
      {"a row of unknown outcome", Answer("UNK", "OUTCOME UNKNOWN - no usable answer from the host"),
       P::StaysWithRow},
      {"approval not kept", Answer("H17", "Approval not kept - the approval could not be stored"), P::StaysWithRow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.line);
    const TReplayLineRule* rule = ReplayLineRuleOfAnswer(c.line);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->place, c.place);
  }
}

// Lines of the answer that are no answers, and damaged ones: an echo or a
// report line is passed over; a damaged answer that still says it went
// stays with its row.
TEST(ReplayLinePlacesTest, AHostileAnswerLineIsNeverReadAsSafeToSendAgainWhenItSaysItWent) {
  for (const std::string& line : {std::string(), std::string("\""), std::string("Y123456"),
                                 std::string("C1,CL,101,XXXXXXXXXXXX1111,2712,21.12"), std::string("\"X123\""),
                                 std::string(1, '\0'), std::string("\0\"Y", 3)}) {
    EXPECT_EQ(ReplayLineRuleOfAnswer(line), nullptr) << line;
  }
  const std::string went = WithOutcomeUnknown("Connection Timed out");
  for (const std::string line :
       {"\"NH32 " + went, std::string("\"NH32\0 ", 7) + went + "\"", "\"N" + std::string(70000, 'x') + " " + went + "\"",
        "\"NH32 " + went + std::string(3, '\0') + "\""}) {
    const TReplayLineRule* rule = ReplayLineRuleOfAnswer(line);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->place, P::StaysWithRow) << line.substr(0, 40);
  }
  // A bare "N" says nothing of a host: a decline.
  ASSERT_NE(ReplayLineRuleOfAnswer("\"N\""), nullptr);
  EXPECT_EQ(ReplayLineRuleOfAnswer("\"N\"")->place, P::KeptToSendAgain);
}

}  // namespace
}  // namespace quorlen
