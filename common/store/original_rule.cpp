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

// A void sale takes back a sale, a force, a completion or an adjustment; a
// void of a return takes back a return; an adjustment changes a sale; a
// completion completes a pre-authorisation.
constexpr std::uint8_t kSales = ChainKinds(TChainKind::Sale);
constexpr std::uint8_t kReturns = ChainKinds(TChainKind::Return);
constexpr std::uint8_t kPreAuthorizations = ChainKinds(TChainKind::PreAuthorization);
constexpr std::uint8_t kAll = 0xff;

// A void names the sale (or return) it takes back by its id, item, approval,
// receipt and amount, all of which must hold. A completion names its
// pre-authorisation by its id or approval code (the look-up by the receipt
// as sent where it names none) and may be for another amount than was held:
// the amount, and a receipt beside an approval code, only tell like
// pre-authorisations apart. A return by reference names the sale it refunds
// by what identifies it (its own receipt is the return's) and may refund
// part of it.
const std::array<TOriginalRule, 7> kOriginalRules{{
    {TFollowUp::Void,
     "void",
     {Filter(K::TransactionId), Filter(K::Item), Filter(K::ApprovalCode), Filter(K::Receipt), Filter(K::Amount), kNone},
     true,
     false,
     kSales},
    {TFollowUp::ReturnVoid,
     "void of a return",
     {Filter(K::TransactionId), Filter(K::Item), Filter(K::ApprovalCode), Filter(K::Receipt), Filter(K::Amount), kNone},
     true,
     false,
     kReturns},
    {TFollowUp::Completion,
     "completion",
     {Filter(K::TransactionId), Filter(K::ApprovalCode), TieBreak(K::Receipt), TieBreak(K::Amount), kNone, kNone},
     true,
     true,
     kPreAuthorizations},
    {TFollowUp::ForceLookup,
     "force by look-up",
     {Filter(K::Receipt), TieBreak(K::Amount), kNone, kNone, kNone, kNone},
     true,
     true,
     kPreAuthorizations},
    {TFollowUp::Adjustment,
     "adjustment",
     {Filter(K::TransactionId), Filter(K::Item), Filter(K::ApprovalCode), Filter(K::Receipt), Filter(K::Amount), kNone},
     true,
     false,
     kSales},
    {TFollowUp::GiftVoid,
     "gift void",
     {Filter(K::TransactionId), Filter(K::Reference), Filter(K::ApprovalCode), Filter(K::Receipt), Filter(K::Amount),
      kNone},
     true,
     false,
     kAll},
    {TFollowUp::ReturnByReference,
     "return by reference",
     {Filter(K::TransactionId), Filter(K::Item), Filter(K::ApprovalCode), kNone, kNone, kNone},
     true,
     false,
     kSales},
}};

bool TOriginalCandidate::Carries(TOriginalKey key, const std::string& value) const {
  if ((*this)[key] == value) return true;
  const std::vector<std::string>& more = Chain[static_cast<std::size_t>(key)];
  for (const std::string& each : more) {
    if (each == value) return true;
  }
  return false;
}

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
      if (candidates[row].Carries(key.Key, ask[key.Key])) kept.push_back(row);
    }
    if (use == U::Filter || !kept.empty()) rows = std::move(kept);
  }
  return rows;
}

}  // namespace

TOriginalMatch FindOriginal(TFollowUp kind, const TOriginalAsk& ask, std::span<const TOriginalCandidate> candidates) {
  const TOriginalRule& rule = OriginalRule(kind);
  TRows rows;
  for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(candidates.size()); ++i) {
    const TChainKind chainKind = candidates[i].Kind;
    if (chainKind == TChainKind::Unknown || (rule.Takes & ChainKinds(chainKind)) != 0) rows.push_back(i);
  }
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
