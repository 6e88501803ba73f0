/*
 * Folds stored rows, oldest first, into one chain per host transaction, and answers how much of a
 * sale has been refunded. ItemChains looks up each row's kind in kChainRows, finds its chain by
 * normalised item and batch (a partial reversal by row id instead), and lets Take record what the
 * row told and what amount now stands. Returns link to their sale by position in the resulting
 * vector, which RefundedCents follows, so that vector must keep its order and be passed whole.
 */
#include "common/store/transaction_chain.h"

#include <algorithm>
#include <charconv>

#include "platform/ascii_text.h"

namespace quorlen {

namespace {

using R = TChainRole;
using C = TChainKind;

}  // namespace

// A void sale takes back any chain of kind Sale: a sale, a force, a
// completion, and through them their adjustments. A force keeps the approval
// code it named (a voice authorisation's, or the pre-authorisation's where
// a reduced completion was forced instead).
const std::array<TChainRowKind, 12> kChainRows{{
    {1, "sale", R::Begins, C::Sale, true, false, true, true},
    {2, "sale override", R::Begins, C::Sale, true, false, true, true},
    {3, "force", R::Begins, C::Sale, true, true, true, true},
    {11, "force override", R::Begins, C::Sale, true, true, true, true},
    {12, "completion", R::Begins, C::Sale, true, true, true, true},
    {13, "completion override", R::Begins, C::Sale, true, true, true, true},
    {4, "return", R::Begins, C::Return, true, false, true, true},
    {5, "return override", R::Begins, C::Return, true, false, true, true},
    {7, "pre-authorisation", R::Begins, C::PreAuthorization, true, false, true, true},
    {9, "adjustment", R::Extends, C::Sale, true, false, true, true},
    {8, "partial reversal", R::Reduces, C::Sale, false, false, true, true},
    {6, "void", R::Ends, C::Unknown, false, false, false, false},
}};

const TChainRowKind* ChainRowKind(int tranType) {
  for (const TChainRowKind& kind : kChainRows) {
    if (kind.TranType == tranType) return &kind;
  }
  return nullptr;
}

// Only an all-digit text loses its leading zeros: "0012" gives "12" and "000" gives "0". A text
// such as "12A" comes back merely trimmed, and a blank one gives an empty key.
std::string HostNumberKey(const std::string& number) {
  const std::string text = Trim(number);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; })) {
    return text;
  }
  const std::size_t first = text.find_first_not_of('0');
  return first == std::string::npos ? "0" : text.substr(first);
}

// Both halves are normalised, so "0012" and "0345" give "12/345". ItemChains splits the text again
// at the first slash.
std::string RefundedSaleKey(const std::string& itemNo, const std::string& batchNo) {
  return HostNumberKey(itemNo) + "/" + HostNumberKey(batchNo);
}

namespace {

// A row's amount in cents, its sign dropped; 0 for a text that is no number.
std::int64_t UnsignedCents(std::string text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '-') text.erase(0, 1);
  std::int64_t cents = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cents);
  // The whole text must be consumed: "12.50" counts as 0, not 12, and so do an empty text and a
  // number too large for 64 bits.
  return error == std::errc() && end == text.data() + text.size() ? cents : 0;
}

}  // namespace

// The indices in Returns are only good for the vector ItemChains returned with this sale. With
// returns of "500" and a voided "300" the result is 500; refunds of unknown outcome are kept apart
// in UnknownRefundCents.
std::int64_t RefundedCents(std::span<const TItemChain> chains, const TItemChain& sale) {
  std::int64_t cents = 0;
  for (const std::size_t index : sale.Returns) {
    const TItemChain& refund = chains[index];
    if (!refund.Candidate.Voided) cents += UnsignedCents(refund.Cents);
  }
  return cents;
}

namespace {

// Keeps each list free of blanks and repeats, in the order first told, so a code repeated by an
// adjustment appears once.
void Add(std::vector<std::string>& values, const std::string& value) {
  if (value.empty() || std::find(values.begin(), values.end(), value) != values.end()) return;
  values.push_back(value);
}

std::vector<std::string>& Values(TItemChain& chain, TOriginalKey key) {
  return chain.Candidate.Chain[static_cast<std::size_t>(key)];
}

// What a row of the chain gave the point of sale, and what the chain holds
// from it on.
void Take(TItemChain& chain, const TChainRowKind& kind, const TChainRow& row) {
  // The id is kept for partial reversals too: after sale 10 and reversal 11, a reversal 12 looks
  // for id 11 and still reaches the sale.
  chain.Ids.push_back(row.Id);
  if (kind.TellsApproval) Add(Values(chain, TOriginalKey::ApprovalCode), Trim(row.ApprovalCode));
  if (kind.TellsCompleted) Add(Values(chain, TOriginalKey::ApprovalCode), Trim(row.Completed));
  if (kind.TellsReceipt) Add(Values(chain, TOriginalKey::Receipt), row.Receipt);
  // A return's row holds its amount negative; the point of sale names it
  // either way.
  std::string cents = Trim(row.Cents);
  if (!cents.empty() && cents.front() == '-') cents.erase(0, 1);
  // A row without an amount leaves the earlier one standing. A sale of "1000" reduced by a row
  // holding "600" now holds "600", while both stay listed as amounts it can be found by.
  if (kind.HoldsAmount && !cents.empty()) {
    chain.Cents = cents;
    Add(Values(chain, TOriginalKey::Amount), chain.Cents);
  }
}

}  // namespace

// One pass in row order; a later row sees the chains exactly as the earlier rows left them, so
// unsorted input would attach rows to the wrong chain.
std::vector<TItemChain> ItemChains(std::span<const TChainRow> rows) {
  std::vector<TItemChain> chains;
  auto of = [&](const std::string& item, const std::string& batch) -> TItemChain* {
    for (TItemChain& chain : chains) {
      if (!chain.Renumbered && HostNumberKey(chain.ItemNo) == item && HostNumberKey(chain.BatchNo) == batch) {
        return &chain;
      }
    }
    return nullptr;
  };
  // Renumbered and voided chains are searched as well, since a row id, unlike an item number, is
  // not given to a later chain.
  auto holding = [&](std::int64_t id) -> TItemChain* {
    for (TItemChain& chain : chains) {
      if (std::find(chain.Ids.begin(), chain.Ids.end(), id) != chain.Ids.end()) return &chain;
    }
    return nullptr;
  };
  // The sale a return by reference refunds, as the chains stand when the
  // return was given.
  auto refundedBy = [&](const TChainRowKind& kind, const TChainRow& row) -> TItemChain* {
    if (kind.Kind != C::Return || row.Refunds.empty()) return nullptr;
    const std::size_t slash = row.Refunds.find('/');
    if (slash == std::string::npos) return nullptr;
    TItemChain* sale = of(HostNumberKey(row.Refunds.substr(0, slash)), HostNumberKey(row.Refunds.substr(slash + 1)));
    // The number must name a sale at this moment; if a return chain holds it now, nothing is
    // linked.
    return sale != nullptr && sale->Candidate.Kind == C::Sale ? sale : nullptr;
  };
  for (const TChainRow& row : rows) {
    const TChainRowKind* kind = ChainRowKind(row.TranType);
    if (kind == nullptr || kind->Kind == C::PreAuthorization || row.Refused) continue;
    // Must come before any chain is changed: an unknown void ends nothing and an unknown sale
    // takes no number. Only a return by reference leaves a trace, on its sale.
    if (row.Unknown) {
      if (TItemChain* sale = refundedBy(*kind, row)) sale->UnknownRefundCents += UnsignedCents(row.Cents);
      continue;
    }
    const std::string item = HostNumberKey(row.ItemNo);
    const std::string batch = HostNumberKey(row.BatchNo);
    // Handled before the item check below, because the row id alone places a partial reversal.
    if (kind->Role == R::Reduces) {
      if (TItemChain* chain = holding(row.Id - 1)) Take(*chain, *kind, row);
      continue;
    }
    if (item.empty()) continue;
    // Kept as an index, since the push_back below may move the chains and leave a pointer
    // dangling. It is also found before renumbering, so a return given its own sale's item and
    // batch still links to that sale.
    std::size_t refunded = std::string::npos;
    if (const TItemChain* sale = refundedBy(*kind, row)) refunded = static_cast<std::size_t>(sale - chains.data());
    TItemChain* chain = of(item, batch);
    // The void's own id is not added to the chain, and a void whose item no chain holds is passed
    // over.
    if (kind->Role == R::Ends) {
      if (chain != nullptr) chain->Candidate.Voided = true;
      continue;
    }
    if (chain != nullptr && kind->Role == R::Begins) {
      chain->Renumbered = true;
      chain = nullptr;
    }
    // Reached by a beginning row, or by an adjustment whose sale is not among the rows; the
    // adjustment then stands for the sale, with the kind Sale from the table.
    if (chain == nullptr) {
      chains.push_back({});
      chain = &chains.back();
      chain->ItemNo = Trim(row.ItemNo);
      chain->BatchNo = Trim(row.BatchNo);
      chain->PosEntryMode = Trim(row.PosEntryMode);
      chain->FirstId = row.Id;
      chain->Candidate.Kind = kind->Kind;
      chain->Candidate[TOriginalKey::Item] = item;
      Add(Values(*chain, TOriginalKey::Item), item + "/" + batch);
    }
    Take(*chain, *kind, row);
    if (refunded != std::string::npos) {
      chains[refunded].Returns.push_back(static_cast<std::size_t>(chain - chains.data()));
    }
  }
  return chains;
}

}  // namespace quorlen
