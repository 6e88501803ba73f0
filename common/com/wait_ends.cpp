/*
 * Keeps one table that ties each wait-ending description to its outcome, and answers both lookups
 * by scanning it.
 */
#include "common/com/wait_ends.h"

#include <array>

namespace quorlen {

namespace {

constexpr auto kWaitEnds = std::to_array<TWaitEnd>({
    {kTransactionTimeOut, TOutcome::NotSent, kTimedOutClerkText},
    {kTransactionCanceled, TOutcome::NotSent, kCanceledClerkText},
    {kTransactionStillHeld, TOutcome::Unknown},
    {kNoTransactionResult, TOutcome::Unknown},
    {kInvalidAnswerFile, TOutcome::Unknown},
    {kServerEndedUntaken, TOutcome::NotSent, kServerEndedClerkText},
    {kServerEndedTaken, TOutcome::Unknown},
});

}  // namespace

std::span<const TWaitEnd> WaitEndsTable() { return kWaitEnds; }

std::optional<TOutcome> WaitEndOutcome(const std::string& description) {
  for (const TWaitEnd& end : kWaitEnds) {
    // The whole text must match: kTransactionStillHeld starts with kTransactionTimeOut's words,
    // yet the first is Unknown and the second NotSent.
    if (description == end.description) return end.outcome;
  }
  return std::nullopt;
}

const char* WaitEndClerkText(const std::string& description) {
  for (const TWaitEnd& end : kWaitEnds) {
    // A matching row with an empty clerk text is passed over, so kInvalidAnswerFile gives null
    // just as an unlisted description does.
    if (description == end.description && *end.clerk != '\0') return end.clerk;
  }
  return nullptr;
}

}  // namespace quorlen
