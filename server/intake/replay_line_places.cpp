#include "server/intake/replay_line_places.h"

#include <array>

namespace quorlen {

namespace {

using O = TOutcome;
using P = TReplayLinePlace;

constexpr std::array<TReplayLineRule, 8> kReplayLineRules = {{
    {O::Approved, P::Answered, "approved"},
    {O::Declined, P::KeptToSendAgain, "declined, kept to be sent again"},
    {O::NotSent, P::KeptToSendAgain, "not sent, kept to be sent again"},
    // The processor approved its reversal: it moved no money.
    {O::TakenBack, P::KeptToSendAgain, "taken back by its reversal (no money moved), kept to be sent again"},
    {O::Unknown, P::StaysWithRow, "outcome unknown, no reversal sent"},
    {O::ReversalSent, P::StaysWithRow, "outcome unknown, its reversal sent without an answer yet"},
    {O::ReversalDue, P::StaysWithRow,
     "outcome unknown, its reversal due (the server sends it until the processor answers)"},
    {O::ReversalDeclined, P::StaysWithRow, "outcome unknown, its reversal declined (the card may have been charged)"},
}};

}  // namespace

std::span<const TReplayLineRule> ReplayLineRules() { return kReplayLineRules; }

const TReplayLineRule& ReplayLineRuleOf(TOutcome outcome) {
  for (const TReplayLineRule& rule : kReplayLineRules) {
    if (rule.outcome == outcome) return rule;
  }
  // An outcome without a row is one nobody knows the processor did not act on.
  return kReplayLineRules[4];
}

const TReplayLineRule* ReplayLineRuleOfAnswer(const std::string& answerLine) {
  if (answerLine.size() < 2 || answerLine[0] != '"' || (answerLine[1] != 'Y' && answerLine[1] != 'N')) return nullptr;
  if (answerLine[1] == 'Y') return &ReplayLineRuleOf(TOutcome::Approved);
  std::string text = answerLine.substr(2);
  if (!text.empty() && text.back() == '"') text.pop_back();
  // The code leads the text, as the answer writes it.
  return &ReplayLineRuleOf(OutcomeOf(false, std::string(), text));
}

}  // namespace quorlen
