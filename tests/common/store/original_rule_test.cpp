// The one rule by which every follow-up finds its original: two like
// originals (one card, one amount, one receipt), asked for with and without
// the receipt and with and without what identifies each, live, voided or
// completed, for every follow-up kind of the table.
#include "common/store/original_rule.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quorlen {
namespace {

using K = TOriginalKey;
using O = TOriginalOutcome;

// Two like originals A (index 0) and B (index 1): they differ only in what
// identifies a transaction.
std::vector<TOriginalCandidate> TwoLike(bool sameReceipt = true) {
  std::vector<TOriginalCandidate> rows(2);
  const char* ids[] = {"T-A", "T-B"};
  const char* items[] = {"1", "2"};
  const char* approvals[] = {"100001", "100002"};
  const char* references[] = {"R-A", "R-B"};
  for (size_t i = 0; i < 2; ++i) {
    rows[i][K::TransactionId] = ids[i];
    rows[i][K::Item] = items[i];
    rows[i][K::ApprovalCode] = approvals[i];
    rows[i][K::Reference] = references[i];
    rows[i][K::Receipt] = sameReceipt ? "2501" : (i == 0 ? "2501" : "2502");
    rows[i][K::Amount] = "8100";
  }
  return rows;
}

// What a request carries that identifies original `which` of TwoLike, by the
// key the kind's rule weighs first among those it has.
TOriginalAsk AskFor(TFollowUp kind, int which, bool withReceipt, bool withIdentity) {
  TOriginalAsk ask;
  ask[K::Amount] = "8100";
  if (withReceipt) ask[K::Receipt] = "2501";
  if (!withIdentity) return ask;
  const TOriginalRule& rule = OriginalRule(kind);
  const std::vector<TOriginalCandidate> rows = TwoLike();
  for (const TOriginalKeyUse& key : rule.Keys) {
    if (key.Key == K::Count || key.Key == K::Receipt || key.Key == K::Amount) continue;
    ask[key.Key] = rows[static_cast<size_t>(which)][key.Key];
    break;
  }
  return ask;
}

bool HasIdentity(TFollowUp kind) {
  for (const TOriginalKeyUse& key : OriginalRule(kind).Keys) {
    if (key.Key != K::Count && key.Key != K::Receipt && key.Key != K::Amount) return true;
  }
  return false;
}

TEST(OriginalRule, EveryFollowUpKindHasOneRule) {
  std::set<TFollowUp> kinds;
  for (const TOriginalRule& rule : kOriginalRules) {
    SCOPED_TRACE(rule.Name);
    EXPECT_TRUE(kinds.insert(rule.Kind).second);
    EXPECT_EQ(&OriginalRule(rule.Kind), &rule);
    // A void of any kind never takes back what was already taken back.
    EXPECT_TRUE(rule.PassVoided);
  }
  EXPECT_EQ(kinds.size(), kOriginalRules.size());
}

TEST(OriginalRule, TwoLikeOriginalsAreToldApartOnlyByWhatIdentifiesThem) {
  for (const TOriginalRule& rule : kOriginalRules) {
    for (const bool withReceipt : {false, true}) {
      for (const bool withIdentity : {false, true}) {
        SCOPED_TRACE(std::string(rule.Name) + (withReceipt ? " with receipt" : " without receipt") +
                     (withIdentity ? " with id" : " without id"));
        const std::vector<TOriginalCandidate> rows = TwoLike();
        for (const int which : {0, 1}) {
          const TOriginalMatch match = FindOriginal(rule.Kind, AskFor(rule.Kind, which, withReceipt, withIdentity),
                                                    rows);
          if (withIdentity && HasIdentity(rule.Kind)) {
            EXPECT_EQ(match.Outcome, O::Found);
            EXPECT_EQ(match.Index, which);
          } else {
            // Like in all the request carries: refused, never sent under a guess.
            EXPECT_EQ(match.Outcome, O::Ambiguous);
            EXPECT_EQ(match.Index, -1);
          }
        }
      }
    }
  }
}

TEST(OriginalRule, WhatWasTakenBackIsPassedOver) {
  struct Case {
    const char* name;
    TFollowUp kind;
    bool voidA;
    bool completeA;
    bool withIdentityOfA;
    O outcome;
    int index;
  };
  const Case cases[] = {
      // The second of two like sales voided by receipt alone goes for the one left.
      {"void, A voided, by receipt", TFollowUp::Void, true, false, false, O::Found, 1},
      {"void, A voided, by A's approval", TFollowUp::Void, true, false, true, O::Taken, -1},
      {"void of a return, A voided, by A's id", TFollowUp::ReturnVoid, true, false, true, O::Taken, -1},
      {"gift void, A voided, by A's id", TFollowUp::GiftVoid, true, false, true, O::Taken, -1},
      {"gift void, A voided, by receipt", TFollowUp::GiftVoid, true, false, false, O::Found, 1},
      {"adjustment, A voided, by receipt", TFollowUp::Adjustment, true, false, false, O::Found, 1},
      // A completion passes over a completed pre-authorisation while another fits...
      {"completion by receipt, A completed", TFollowUp::ForceLookup, false, true, false, O::Found, 1},
      // ...and completes the one it names again (the earlier completion is voided first).
      {"completion by A's approval, A completed", TFollowUp::Completion, false, true, true, O::Taken, 0},
      // A void is not stopped by a completion, nor a completion by nothing.
      {"void, A completed, by A's approval", TFollowUp::Void, false, true, true, O::Found, 0},
      {"completion of a voided pre-authorisation", TFollowUp::Completion, true, false, true, O::Taken, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TOriginalCandidate> rows = TwoLike();
    rows[0].Voided = c.voidA;
    rows[0].Completed = c.completeA;
    const TOriginalMatch match = FindOriginal(c.kind, AskFor(c.kind, 0, true, c.withIdentityOfA), rows);
    EXPECT_EQ(match.Outcome, c.outcome);
    EXPECT_EQ(match.Index, c.index);
  }
  // Both voided: a third void of either is refused as a second void.
  std::vector<TOriginalCandidate> rows = TwoLike();
  rows[0].Voided = rows[1].Voided = true;
  for (const bool withIdentity : {false, true}) {
    EXPECT_EQ(FindOriginal(TFollowUp::Void, AskFor(TFollowUp::Void, 1, true, withIdentity), rows).Outcome, O::Taken);
  }
}

TEST(OriginalRule, TheReceiptAndTheAmountNarrowAsTheRuleSays) {
  struct Case {
    const char* name;
    TFollowUp kind;
    const char* receipt;
    const char* amount;
    O outcome;
    int index;
  };
  std::vector<TOriginalCandidate> rows = TwoLike(false);  // receipts 2501 and 2502
  rows[1][K::Amount] = "4000";                            // A 81.00, B 40.00
  const Case cases[] = {
      {"a receipt names its row", TFollowUp::ForceLookup, "2502", "", O::Found, 1},
      {"an unknown receipt names nothing", TFollowUp::ForceLookup, "9999", "", O::NotFound, -1},
      // An empty receipt matches nothing by itself: the amount alone tells.
      {"no receipt, A's amount", TFollowUp::ForceLookup, "", "8100", O::Found, 0},
      {"no receipt, a tip on B's amount", TFollowUp::ForceLookup, "", "4300", O::Ambiguous, -1},
      // A completion's amount may differ from what was held.
      {"receipt of B, other amount", TFollowUp::ForceLookup, "2502", "4300", O::Found, 1},
      // A void's amount must hold.
      {"void, receipt of B, other amount", TFollowUp::Void, "2502", "4300", O::NotFound, -1},
      {"void, no receipt, A's amount", TFollowUp::Void, "", "8100", O::Found, 0},
      {"void, nothing", TFollowUp::Void, "", "", O::Ambiguous, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOriginalAsk ask;
    ask[K::Receipt] = c.receipt;
    ask[K::Amount] = c.amount;
    const TOriginalMatch match = FindOriginal(c.kind, ask, rows);
    EXPECT_EQ(match.Outcome, c.outcome);
    EXPECT_EQ(match.Index, c.index);
  }
  EXPECT_EQ(FindOriginal(TFollowUp::Void, TOriginalAsk{}, {}).Outcome, O::NotFound);
}

}  // namespace
}  // namespace quorlen
