#include "common/store/original_rule.h"

#include <vector>

namespace quorlen {

namespace {

using K = TOriginalKey;
using U = TKeyUse;
constexpr TOriginalKeyUse kNone{K::Count, U::Filter};
constexpr TOriginalKeyUse Filter(K key) { return {key, U::Filter}; }
constexpr TOriginalKeyUse TieBreak(K key) { return {key, U::TieBreak}; }

}  // namespace

// A void names the sale (or return) it takes back by its id, item, approval,
// receipt and amount, all of which must hold. A completion names its
// pre-authorisation by its id or approval code (the look-up by the receipt
// as sent where it names none) and may be for another amount than was held:
// the amount, and a receipt beside an approval code, only tell like
// pre-authorisations apart.
const std::array<TOriginalRule, 6> kOriginalRules{{
    {TFollowUp::Void,
     "void",
     {Filter(K::TransactionId), Filter(K::Item), Filter(K::ApprovalCode), Filter(K::Receipt), Filter(K::Amount), kNone},
     true,
     false},
    {TFollowUp::ReturnVoid,
     "void of a return",
     {Filter(K::TransactionId), Filter(K::Item), Filter(K::ApprovalCode), Filter(K::Receipt), Filter(K::Amount), kNone},
     true,
     false},
    {TFollowUp::Completion,
     "completion",
     {Filter(K::TransactionId), Filter(K::ApprovalCode), TieBreak(K::Receipt), TieBreak(K::Amount), kNone, kNone},
     true,
     true},
    {TFollowUp::ForceLookup,
     "force by look-up",
     {Filter(K::Receipt), TieBreak(K::Amount), kNone, kNone, kNone, kNone},
     true,
     true},
    {TFollowUp::Adjustment,
     "adjustment",
     {Filter(K::TransactionId), Filter(K::Item), Filter(K::ApprovalCode), Filter(K::Receipt), Filter(K::Amount), kNone},
     true,
     false},
    {TFollowUp::GiftVoid,
     "gift void",
     {Filter(K::TransactionId), Filter(K::Reference), Filter(K::ApprovalCode), Filter(K::Receipt), Filter(K::Amount),
      kNone},
     true,
     false},
}};

const TOriginalRule& OriginalRule(TFollowUp kind) {
  for (const TOriginalRule& rule : kOriginalRules) {
    if (rule.Kind == kind) return rule;
  }
  return kOriginalRules[0];
}

namespace {

using TRows = std::vector<std::ptrdiff_t>;

// Keeps the rows that carry the request's value of each key of `use`; a
// tie-break only where it leaves some.
TRows Narrow(const TOriginalRule& rule, TKeyUse use, const TOriginalAsk& ask,
             std::span<const TOriginalCandidate> candidates, TRows rows) {
  for (const TOriginalKeyUse& key : rule.Keys) {
    if (key.Key == K::Count || key.Use != use || ask[key.Key].empty()) continue;
    if (use == U::TieBreak && rows.size() < 2) break;
    TRows kept;
    for (const std::ptrdiff_t row : rows) {
      if (candidates[row][key.Key] == ask[key.Key]) kept.push_back(row);
    }
    if (use == U::Filter || !kept.empty()) rows = std::move(kept);
  }
  return rows;
}

}  // namespace

TOriginalMatch FindOriginal(TFollowUp kind, const TOriginalAsk& ask, std::span<const TOriginalCandidate> candidates) {
  const TOriginalRule& rule = OriginalRule(kind);
  TRows rows;
  for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(candidates.size()); ++i) rows.push_back(i);
  rows = Narrow(rule, U::Filter, ask, candidates, std::move(rows));
  if (rows.empty()) return {TOriginalOutcome::NotFound, -1};

  TRows live;
  TRows completed;
  bool voided = false;
  for (const std::ptrdiff_t row : rows) {
    const TOriginalCandidate& candidate = candidates[row];
    if (rule.PassVoided && candidate.Voided) {
      voided = true;
    } else if (rule.PassCompleted && candidate.Completed) {
      completed.push_back(row);
    } else {
      live.push_back(row);
    }
  }
  live = Narrow(rule, U::TieBreak, ask, candidates, std::move(live));
  if (live.size() == 1) return {TOriginalOutcome::Found, live.front()};
  if (live.size() > 1) return {TOriginalOutcome::Ambiguous, -1};
  // Nothing live: the one completed row is completed again; a voided one is
  // no original at all.
  completed = Narrow(rule, U::TieBreak, ask, candidates, std::move(completed));
  if (completed.size() == 1) return {TOriginalOutcome::Taken, completed.front()};
  if (completed.size() > 1) return {TOriginalOutcome::Ambiguous, -1};
  return {voided ? TOriginalOutcome::Taken : TOriginalOutcome::NotFound, -1};
}

}  // namespace quorlen
