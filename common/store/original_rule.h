#pragma once
// How a follow-up (a void, a completion, a force found by look-up, an
// adjustment, a gift void) finds the one earlier transaction it names. Each
// processor's store loads the rows that could be the original (its card, its
// merchant, its kinds) as candidates; one routine, FindOriginal, walks the
// follow-up's rule over them. The rule is a table, so the behaviour and its
// tests read the same rows.
//
// The entry point other code relies on: fill a TOriginalAsk with what the
// request carries (approval code, transaction id, item, reference, receipt,
// amount in cents), load the candidates, and act on the outcome:
//   Found     - exactly one live original: the follow-up goes for it;
//   NotFound  - nothing carries what the request gave;
//   Ambiguous - more than one live row fits and nothing tells them apart:
//               refuse with kOriginalAmbiguous, send nothing;
//   Taken     - every row that fits was already voided, reversed or
//               completed: a void is refused as a second void
//               (kOriginalAlreadyVoided); a completion goes on as the second
//               completion of the one pre-authorisation (Index names it).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorlen {

enum class TFollowUp : std::uint8_t {
  Void,
  ReturnVoid,
  Completion,
  ForceLookup,
  Adjustment,
  GiftVoid,
  ReturnByReference
};

// What identifies a transaction, most specific first in every rule.
enum class TOriginalKey : std::uint8_t {
  TransactionId,  // the host's id of the transaction (EFSNet's TransactionID)
  Item,           // item and batch at the first processor ("item/batch")
  ApprovalCode,   // the host's approval code
  Reference,      // a reference the host gave (the gift host's)
  Receipt,        // the receipt as the point of sale sent it (the raw receipt)
  Amount,         // whole cents
  Count
};
inline constexpr std::size_t kOriginalKeyCount = static_cast<std::size_t>(TOriginalKey::Count);

// How a key narrows the rows: a filter keeps only the rows that carry the
// request's value; a tie-break does so only where more than one live row is
// left and some carry it (a completion need not be for the amount held).
enum class TKeyUse : std::uint8_t { Filter, TieBreak };

struct TOriginalKeyUse {
  TOriginalKey Key;
  TKeyUse Use;
};

struct TOriginalRule {
  TFollowUp Kind;
  const char* Name;
  // The keys in the order they are weighed; unused slots repeat Count.
  std::array<TOriginalKeyUse, 6> Keys;
  // A row already voided or reversed is no original for this follow-up.
  bool PassVoided;
  // A row already completed is passed over while another fits.
  bool PassCompleted;
  // The kinds of transaction it takes (ChainKinds below); a row of a kind
  // not told is taken by every follow-up.
  std::uint8_t Takes = 0xff;
};

// What a transaction is, as the row that began its chain tells it.
enum class TChainKind : std::uint8_t { Unknown, Sale, Return, PreAuthorization };
constexpr std::uint8_t ChainKinds(TChainKind kind) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(kind)); }

// The one table: per follow-up kind, the identifying keys in order and what is
// passed over.
extern const std::array<TOriginalRule, 7> kOriginalRules;
const TOriginalRule& OriginalRule(TFollowUp kind);

// One row that could be the original, or one transaction's chain of rows:
// its key values and what became of it.
struct TOriginalCandidate {
  std::array<std::string, kOriginalKeyCount> Keys;
  bool Voided = false;
  bool Completed = false;
  TChainKind Kind = TChainKind::Unknown;
  // The further values the rows of its chain gave the point of sale (each
  // approval code told, each receipt, each amount it held): the chain is
  // found by any of them.
  std::array<std::vector<std::string>, kOriginalKeyCount> Chain;
  [[nodiscard]] bool Carries(TOriginalKey key, const std::string& value) const;
  std::string& operator[](TOriginalKey key) { return Keys[static_cast<std::size_t>(key)]; }
  const std::string& operator[](TOriginalKey key) const { return Keys[static_cast<std::size_t>(key)]; }
};

// What the follow-up carries; an empty value identifies nothing (an empty
// receipt matches no row by itself).
struct TOriginalAsk {
  std::array<std::string, kOriginalKeyCount> Keys;
  std::string& operator[](TOriginalKey key) { return Keys[static_cast<std::size_t>(key)]; }
  const std::string& operator[](TOriginalKey key) const { return Keys[static_cast<std::size_t>(key)]; }
};

enum class TOriginalOutcome : std::uint8_t { Found, NotFound, Ambiguous, Taken };

struct TOriginalMatch {
  TOriginalOutcome Outcome = TOriginalOutcome::NotFound;
  // The candidate found (Found), or the one row taken (Taken, when it is one).
  std::ptrdiff_t Index = -1;
};

[[nodiscard]] TOriginalMatch FindOriginal(TFollowUp kind, const TOriginalAsk& ask,
                                          std::span<const TOriginalCandidate> candidates);

// The words of a refusal.
inline constexpr const char* kOriginalAmbiguous =
    "Ambiguous - more than one transaction fits.  Give the approval code or transaction id.";
inline constexpr const char* kOriginalAlreadyVoided = "Void - transaction already voided.";

}  // namespace quorlen
