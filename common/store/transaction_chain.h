#pragma once
// A transaction is one chain of rows: the row that began it (a sale, a
// force, a completion, a return, a pre-authorisation) and every row of its
// life since (an adjustment, a partial reversal, a void). A follow-up finds
// the chain by any identity the system gave the point of sale for any row of
// it and acts on what the chain holds now. Which row kinds begin, extend or
// end a chain, and which identities each gave, is the one table kChainRows.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/store/original_rule.h"

namespace quorlen {

enum class TChainRole : std::uint8_t {
  Begins,   // a new transaction
  Extends,  // a change of the item it names (an adjustment)
  Reduces,  // brings the row stored right before it down (a partial reversal)
  Ends      // takes the item it names back (a void)
};

struct TChainRowKind {
  int TranType;
  const char* Name;
  TChainRole Role;
  // The transaction a row of this kind begins (or stands for, where the row
  // that began it is older than a look-up reaches).
  TChainKind Kind;
  // What the point of sale was told or sent for a row of this kind: its
  // approval code; the approval code of the pre-authorisation it completed
  // (a reduced VISA completion is answered with that code); its receipt.
  bool TellsApproval;
  bool TellsCompleted;
  bool TellsReceipt;
  // Its amount is what the chain holds from then on.
  bool HoldsAmount;
};

extern const std::array<TChainRowKind, 12> kChainRows;
// The table's row of a stored TRANTYPE; nullptr for a kind no chain holds.
const TChainRowKind* ChainRowKind(int tranType);

// One stored row as a chain reads it.
struct TChainRow {
  std::int64_t Id = 0;
  int TranType = 0;
  std::string ItemNo;
  std::string BatchNo;
  std::string ApprovalCode;
  std::string Completed;  // ORIGHOSTTRANSID: the approval code a completion completed
  std::string Receipt;    // as the point of sale sent it
  std::string Cents;
  std::string PosEntryMode;
  // The host took it and the issuer refused it (a partial reversal): it
  // changed nothing.
  bool Refused = false;
  // ORIGHOSTTRANSID of a return by reference: the sale it refunds, as
  // "item/batch" (RefundedSaleKey).
  std::string Refunds;
  // Its outcome is not known (and no one settled it): no chain holds it, but
  // a return of it counts against its sale until it is settled.
  bool Unknown = false;
};

// One transaction at the host that numbers its items in batches. Its
// Candidate carries the item (also as "item/batch"), every approval code,
// receipt and amount of its rows, and its kind.
struct TItemChain {
  TOriginalCandidate Candidate;
  std::string ItemNo;
  std::string BatchNo;
  std::string PosEntryMode;
  std::string Cents;  // what it holds now
  std::int64_t FirstId = 0;
  std::vector<std::int64_t> Ids;
  // A later transaction was given its item and batch: the item number names
  // that one at the host now.
  bool Renumbered = false;
  // The chains of the returns that name it as the sale they refund.
  std::vector<std::size_t> Returns;
  // What the returns of unknown outcome that name it would refund.
  std::int64_t UnknownRefundCents = 0;
};

// The chains of `rows` (oldest first), keyed by item and batch. A void ends
// the chain of its item (Voided); a partial reversal belongs to the chain of
// the row stored right before it; a row that begins a transaction under an
// item and batch a chain holds begins a new chain, and the older one is
// Renumbered. A row of unknown outcome begins nothing; a return among them
// adds to its sale's UnknownRefundCents.
std::vector<TItemChain> ItemChains(std::span<const TChainRow> rows);

// An item or batch number as a key: "0012" is 12.
std::string HostNumberKey(const std::string& number);

// What a return's row keeps of the sale it refunds: its item and batch.
std::string RefundedSaleKey(const std::string& itemNo, const std::string& batchNo);

// The cents the standing (not voided) returns of `sale` refunded.
std::int64_t RefundedCents(std::span<const TItemChain> chains, const TItemChain& sale);

}  // namespace quorlen
