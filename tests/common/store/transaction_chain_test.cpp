// A transaction's rows make one chain: what each row kind of kChainRows
// tells the point of sale finds the chain, what the chain holds now is its
// newest amount, a void ends it, and a follow-up takes only the kinds its
// rule takes.
#include "common/store/transaction_chain.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quorlen {
namespace {

using K = TOriginalKey;
using O = TOriginalOutcome;

TEST(TransactionChain, EveryKindIsOnceInTheTable) {
  std::map<int, int> seen;
  for (const TChainRowKind& kind : kChainRows) {
    EXPECT_EQ(++seen[kind.TranType], 1) << kind.Name;
    EXPECT_EQ(ChainRowKind(kind.TranType), &kind) << kind.Name;
  }
  EXPECT_EQ(ChainRowKind(302), nullptr);
}

// Each kind of the table that begins or extends a chain: a chain of it (an
// adjustment and a partial reversal extend a sale) is found by each value
// the table says the row told, and holds the newest row's amount.
TEST(TransactionChain, EachRowKindIsFoundByWhatItTold) {
  for (const TChainRowKind& kind : kChainRows) {
    if (kind.Role == TChainRole::Ends || kind.Kind == TChainKind::PreAuthorization) continue;
    SCOPED_TRACE(kind.Name);
    std::vector<TChainRow> rows;
    if (kind.Role != TChainRole::Begins) rows.push_back({10, 1, "0007", "0021", "100001", "", "R1", "4200", "01"});
    rows.push_back({11, kind.TranType, kind.Role == TChainRole::Reduces ? "" : "7", "21", "100002", "100000", "R2",
                    "-3900", ""});
    const std::vector<TItemChain> chains = ItemChains(rows);
    ASSERT_EQ(chains.size(), 1u);
    const TItemChain& chain = chains[0];
    EXPECT_EQ(chain.Cents, "3900");
    EXPECT_EQ(chain.Candidate.Kind, kind.Role == TChainRole::Begins ? kind.Kind : TChainKind::Sale);
    EXPECT_TRUE(chain.Candidate.Carries(K::Item, "7"));
    EXPECT_TRUE(chain.Candidate.Carries(K::Item, "7/21"));
    EXPECT_EQ(chain.Candidate.Carries(K::ApprovalCode, "100002"), kind.TellsApproval);
    EXPECT_EQ(chain.Candidate.Carries(K::ApprovalCode, "100000"), kind.TellsCompleted);
    EXPECT_EQ(chain.Candidate.Carries(K::Receipt, "R2"), kind.TellsReceipt);
    if (kind.Role != TChainRole::Begins) {
      // The sale it changed is still found by what the sale told.
      EXPECT_TRUE(chain.Candidate.Carries(K::ApprovalCode, "100001"));
      EXPECT_TRUE(chain.Candidate.Carries(K::Amount, "4200"));
    }
  }
}

TEST(TransactionChain, AVoidEndsTheChainOfItsItemInItsBatchOnly) {
  const std::vector<TChainRow> rows = {
      {1, 1, "1", "21", "100001", "", "R1", "3901", ""},
      {2, 1, "1", "22", "100002", "", "R2", "3910", ""},
      {3, 6, "0001", "0021", "", "", "", "-3901", ""},
  };
  const std::vector<TItemChain> chains = ItemChains(rows);
  ASSERT_EQ(chains.size(), 2u);
  EXPECT_TRUE(chains[0].Candidate.Voided);
  EXPECT_FALSE(chains[1].Candidate.Voided);
}

TEST(TransactionChain, AReversalTheIssuerRefusedChangesNothing) {
  std::vector<TChainRow> rows = {
      {1, 12, "3", "21", "100001", "PA1", "R1", "2000", ""},
      {2, 8, "", "", "", "", "R1", "1250", ""},
  };
  rows[1].Refused = true;
  const std::vector<TItemChain> chains = ItemChains(rows);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_EQ(chains[0].Cents, "2000");
  EXPECT_FALSE(chains[0].Candidate.Carries(K::Amount, "1250"));
}

TEST(TransactionChain, ATransactionGivenAHeldItemNumberBeginsItsOwnChain) {
  const std::vector<TChainRow> rows = {
      {1, 1, "3", "21", "100001", "", "R1", "1250", ""},
      {2, 12, "3", "21", "100002", "PA1", "R2", "2000", ""},
      {3, 9, "3", "21", "100003", "", "", "2100", ""},
  };
  const std::vector<TItemChain> chains = ItemChains(rows);
  ASSERT_EQ(chains.size(), 2u);
  EXPECT_TRUE(chains[0].Renumbered);
  EXPECT_EQ(chains[0].Cents, "1250");
  EXPECT_FALSE(chains[1].Renumbered);
  EXPECT_EQ(chains[1].Cents, "2100");
  EXPECT_TRUE(chains[1].Candidate.Carries(K::ApprovalCode, "PA1"));
}

// Which returns count against a sale: those naming its item and batch as the
// row keeps them, not voided, given while its item was the sale's.
TEST(TransactionChain, TheStandingReturnsThatNameASaleAreItsRefunds) {
  auto returning = [](std::int64_t id, const char* item, const char* cents, const char* sale) {
    TChainRow row{id, 4, item, "21", "", "", "", cents, ""};
    row.Refunds = sale;
    return row;
  };
  // A return whose outcome is not known: no item or batch of its own.
  auto unknown = [](std::int64_t id, int type, const char* cents, const char* sale) {
    TChainRow row{id, type, "", "", "", "", "", cents, ""};
    row.Refunds = sale;
    row.Unknown = true;
    return row;
  };
  struct Case {
    const char* name;
    std::vector<TChainRow> later;  // after the sale, item 1 of batch 21, 49.00
    std::int64_t refunded;
    std::int64_t unknownCents = 0;
  };
  const Case cases[] = {
      {"none", {}, 0},
      {"a return of unknown outcome counts apart",
       {returning(2, "2", "-1000", "1/21"), unknown(3, 4, "-3000", "1/21"), unknown(4, 5, "-900", "0001/021")},
       1000,
       3900},
      {"an unknown outcome of another kind, or naming another sale, counts nothing",
       {unknown(2, 1, "3000", "1/21"), unknown(3, 4, "-3000", "2/21"), unknown(4, 4, "-3000", "")},
       0},
      {"two returns naming it", {returning(2, "2", "-4000", "1/21"), returning(3, "3", "-900", "1/21")}, 4900},
      {"named with leading zeros", {returning(2, "2", "-4000", "0001/0021")}, 4000},
      {"a voided return frees its amount",
       {returning(2, "2", "-4900", "1/21"), {3, 6, "2", "21", "", "", "", "-4900", ""},
        returning(4, "4", "-1000", "1/21")},
       1000},
      {"a return naming another item or batch, or none",
       {returning(2, "2", "-4000", "1/22"), returning(3, "3", "-4000", "5/21"), returning(4, "4", "-4000", "")},
       0},
      {"a return naming its item once another transaction holds it",
       {{2, 1, "1", "21", "100002", "", "R2", "4900", ""}, returning(3, "3", "-4900", "1/21")},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TChainRow> rows = {{1, 1, "1", "21", "100001", "", "R1", "4900", ""}};
    rows.insert(rows.end(), c.later.begin(), c.later.end());
    const std::vector<TItemChain> chains = ItemChains(rows);
    ASSERT_FALSE(chains.empty());
    EXPECT_EQ(RefundedCents(chains, chains[0]), c.refunded);
    EXPECT_EQ(chains[0].UnknownRefundCents, c.unknownCents);
    // A row of unknown outcome begins no chain.
    for (const TItemChain& chain : chains) EXPECT_FALSE(chain.ItemNo.empty());
  }
  EXPECT_EQ(RefundedSaleKey("0012", "0003"), "12/3");
}

// A sale, its adjustment, and a like return: the follow-ups of each kind.
TEST(TransactionChain, AFollowUpFindsTheChainByAnyRowAndTakesItsKindsOnly) {
  const std::vector<TChainRow> rows = {
      {1, 1, "1", "21", "100001", "", "R1", "4200", ""},
      {2, 9, "1", "21", "100002", "", "", "4700", ""},
      {3, 4, "2", "21", "100003", "", "R3", "-4300", ""},
  };
  std::vector<TOriginalCandidate> candidates;
  for (const TItemChain& chain : ItemChains(rows)) candidates.push_back(chain.Candidate);
  struct Case {
    const char* name;
    TFollowUp kind;
    K key;
    const char* value;
    O outcome;
    std::ptrdiff_t index;
  };
  const Case cases[] = {
      {"void by the sale's approval", TFollowUp::Void, K::ApprovalCode, "100001", O::Found, 0},
      {"void by the adjustment's approval", TFollowUp::Void, K::ApprovalCode, "100002", O::Found, 0},
      {"void by the old amount", TFollowUp::Void, K::Amount, "4200", O::Found, 0},
      {"void by the new amount", TFollowUp::Void, K::Amount, "4700", O::Found, 0},
      {"void by the sale's receipt", TFollowUp::Void, K::Receipt, "R1", O::Found, 0},
      {"void sale by the return's approval", TFollowUp::Void, K::ApprovalCode, "100003", O::NotFound, -1},
      {"void of a return by its approval", TFollowUp::ReturnVoid, K::ApprovalCode, "100003", O::Found, 1},
      {"void of a return by the sale's approval", TFollowUp::ReturnVoid, K::ApprovalCode, "100001", O::NotFound, -1},
      {"return by reference of the sale", TFollowUp::ReturnByReference, K::Item, "1/21", O::Found, 0},
      {"return by reference of the return", TFollowUp::ReturnByReference, K::Item, "2/21", O::NotFound, -1},
      {"adjustment of the return", TFollowUp::Adjustment, K::Item, "2", O::NotFound, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOriginalAsk ask;
    ask[c.key] = c.value;
    const TOriginalMatch match = FindOriginal(c.kind, ask, candidates);
    EXPECT_EQ(match.Outcome, c.outcome);
    EXPECT_EQ(match.Index, c.index);
  }
}

}  // namespace
}  // namespace quorlen
