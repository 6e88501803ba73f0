/*
 * Works out from stored call rows which calls belong together, so that a void, a completion or a
 * return can be matched to the transaction it names. ConcordChains reads the rows once: an
 * approved call of a listed kind begins a chain, and a settlement joins the chain of the
 * authorization it names. Voids and returns by reference are set aside until all rows are read,
 * then applied, voids first. The rows have to come oldest first, because a settlement or an
 * approved return finds only ids already met. The methods of a chain then answer from those marks
 * and amounts.
 */
#include "server/processors/efsnet/concord_chains.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "common/base/text_helpers.h"
#include "common/store/qv_database.h"
#include "common/store/unknown_outcome_row.h"
#include "server/core/qv_tran.h"

namespace quorlen {

namespace {

// The calls that, approved, lead a request of a kind on to another, by the
// method name its row is stored under.
struct TLeadingCall {
  int requestType;
  const char* method;
};
constexpr TLeadingCall kLeadingCalls[] = {
    {ttGiftReplace, "GiftCardBalanceInquiry"}, {ttGiftReplace, "GiftCardActivate"},
    {ttGiftCombine, "GiftCardBalanceInquiry"}, {ttGiftCombine, "GiftCardBalanceIncrease"},
    {ttForce, "CreditCardVoiceAuthorize"},
    // A completion of an authorization settled before voids that settlement first.
    {ttForce, "Void"},
};

using C = TChainCompletion;

// The chains by the method of the call that begins them. A settlement whose
// authorization is older than the calls loaded begins a chain of its own.
constexpr TConcordChainKind kChainKinds[] = {
    {"CreditCardCharge", "sale", ttVoidSale, C::None, true},
    {"CreditCardCapture", "sale", ttVoidSale, C::None, true},
    {"CreditCardAuthorize", "pre-authorization", ttVoidSale, C::ByCodeOrReceipt, true},
    {"CreditCardAuthorizationWithAuthentication", "pre-authorization", ttVoidSale, C::None, true},
    {"CreditCardVoiceAuthorize", "force", ttVoidSale, C::ByCode, true},
    {"CreditCardSettle", "completion", ttVoidSale, C::None, true},
    {"CreditCardRefund", "return", ttVoidReturn, C::None, false},
    {"CreditCardCredit", "return", ttVoidReturn, C::None, false},
    {"DebitCardCharge", "debit sale", ttDebitVoid, C::None, false},
    {"DebitCardCredit", "debit return", ttDebitVoid, C::None, false},
    {"GiftCardCharge", "gift redemption", ttGiftVoid, C::None, false},
    {"GiftCardRefund", "gift return", ttGiftVoid, C::None, false},
    {"GiftCardCredit", "gift return", ttGiftVoid, C::None, false},
    {"GiftCardActivate", "gift activation", ttGiftVoid, C::None, false},
    {"GiftCardDeactivate", "gift deactivation", ttGiftVoid, C::None, false},
    {"GiftCardBalanceIncrease", "gift balance increase", ttGiftVoid, C::None, false},
};

constexpr int kVoidTypes[] = {ttVoidSale, ttVoidReturn, ttDebitVoid, ttGiftVoid};

constexpr const char* kApproved = "00";
constexpr const char* kVoid = "Void";
constexpr const char* kSettle = "CreditCardSettle";

// A stored amount (whole cents as text); 0 when it is not a number.
std::int64_t StoredCents(const std::string& text) {
  std::int32_t value = 0;
  return TryTextToInt(Trim(text), value) ? value : 0;
}

// For an amount the text is built in the caller's `cents` and a reference to it is returned, so
// the result holds only until that buffer is used again. The other keys refer into the call
// itself, and an unlisted key gives an empty text.
const std::string& KeyOf(const TConcordChainCall& call, TOriginalKey key, std::string& cents) {
  switch (key) {
    case TOriginalKey::TransactionId: return call.Id;
    case TOriginalKey::ApprovalCode: return call.Approval;
    case TOriginalKey::Receipt: return call.Receipt;
    case TOriginalKey::Amount: cents = std::to_string(call.Cents); return cents;
    default: break;
  }
  cents.clear();
  return cents;
}

}  // namespace

bool ConcordCallLeadsOn(int requestType, const std::string& rowType) {
  for (const TLeadingCall& call : kLeadingCalls) {
    // Rows are matched by the type code of the method, not by its name. The request type has to
    // match too: an approved GiftCardActivate leads on for ttGiftReplace but not for
    // ttGiftCombine.
    if (call.requestType == requestType && TQVDatabase::TranTypeCode(call.method) == rowType) return true;
  }
  return false;
}

std::span<const TConcordChainKind> ConcordChainKinds() { return kChainKinds; }

// Null for a method that begins no chain, Void among them. Otherwise the pointer is into the
// constant table and stays valid for the whole run.
const TConcordChainKind* ConcordChainKind(const std::string& method) {
  for (const TConcordChainKind& kind : kChainKinds) {
    if (method == kind.Method) return &kind;
  }
  return nullptr;
}

bool IsChainVoid(int requestType) {
  return std::find(std::begin(kVoidTypes), std::end(kVoidTypes), requestType) != std::end(kVoidTypes);
}

bool VoidTakesKind(int requestType, const TConcordChainKind& kind) {
  // A request that is no void takes a chain of any kind. A void takes only its own: ttVoidSale
  // takes a CreditCardCharge but not a CreditCardRefund, whose void type is ttVoidReturn.
  return !IsChainVoid(requestType) || kind.VoidType == requestType;
}

const TConcordChainCall* TConcordChain::LiveCapture() const {
  // Goes from the newest call back and stops before the first, since the head is not a capture of
  // its own chain. With an authorization, a voided settlement and a second settlement, the second
  // is returned.
  for (auto call = Calls.rbegin(); call + 1 < Calls.rend(); ++call) {
    if (!call->Voided) return &*call;
  }
  return nullptr;
}

const TConcordChainCall* TConcordChain::VoidTarget() const {
  // A live capture goes before the head, so an authorization is not offered for voiding while a
  // settlement of it stands.
  if (const TConcordChainCall* capture = LiveCapture()) return capture;
  if (Settled() || Head().Voided) return nullptr;
  return &Head();
}

std::int64_t TConcordChain::HeldCents() const {
  // An authorization by itself holds no money: one of 5000 cents counts 0 until a settlement of,
  // say, 4500 joins it, then 4500, and 0 again once that settlement is voided.
  if (Kind->Completion != C::None) {
    const TConcordChainCall* capture = LiveCapture();
    return capture == nullptr ? 0 : capture->Cents;
  }
  return Head().Voided ? 0 : Head().Cents;
}

bool TConcordChain::Carries(TOriginalKey key, const std::string& value) const {
  // Calls may lack an id or an approval code, and an empty value would match them all.
  if (value.empty()) return false;
  std::string cents;
  for (const TConcordChainCall& call : Calls) {
    if (KeyOf(call, key, cents) == value) return true;
  }
  // A settlement that began its own chain stands for its authorization.
  return key == TOriginalKey::TransactionId && Head().Method == kSettle && Head().OrigId == value;
}

TOriginalCandidate TConcordChain::Candidate(const TOriginalAsk& ask, bool completion) const {
  TOriginalCandidate candidate;
  std::string cents;
  for (const TOriginalKey key : {TOriginalKey::TransactionId, TOriginalKey::ApprovalCode, TOriginalKey::Receipt,
                                 TOriginalKey::Amount}) {
    // The asked value is kept when any call of the chain carries it, so a request naming the
    // settlement's receipt still matches a chain whose head has another. Otherwise the head's
    // value shows the difference.
    candidate[key] = Carries(key, ask[key]) ? ask[key] : KeyOf(Head(), key, cents);
  }
  // For a completion, a voided settlement leaves the authorization open to be completed again. For
  // other requests the chain counts as voided once nothing in it is left to void.
  if (completion) {
    candidate.Voided = Head().Voided;
    candidate.Completed = LiveCapture() != nullptr;
  } else {
    candidate.Voided = VoidTarget() == nullptr;
  }
  return candidate;
}

std::vector<TConcordChain> ConcordChains(std::span<const TConcordTexts> rows) {
  std::vector<TConcordChain> chains;
  // The chain of each transaction id of a call that began one or joined one.
  std::unordered_map<std::string, std::size_t> chainOf;
  std::vector<std::string> voided;
  // Returns by reference: the return's chain and the id it names.
  std::vector<std::pair<std::size_t, std::string>> returns;
  // Returns by reference of unknown outcome: the cents, and the id they name.
  std::vector<std::pair<std::int64_t, std::string>> unknownReturns;
  for (const TConcordTexts& row : rows) {
    const std::string& method = row[cfTRANSACTIONTYPE];
    const std::string origId = Trim(row[cfORIGTRANSACTIONID]);
    // Looked at before the approval test below, which would drop these rows. One already reversed
    // or settled is left out, as its outcome is no longer open.
    if (IsUnknownOutcome(Trim(row[cfRETURN_RESULTCODE])) && !origId.empty()) {
      const TConcordChainKind* kind = ConcordChainKind(method);
      const TUnknownOutcomeState state = UnknownOutcomeState(row[cfRETURN_RESULTMESSAGE]);
      if (kind != nullptr && kind->VoidType == ttVoidReturn && state != TUnknownOutcomeState::Reversed &&
          state != TUnknownOutcomeState::Settled) {
        unknownReturns.emplace_back(StoredCents(row[cfTRANSACTIONAMOUNT]), origId);
      }
    }
    // Only approved rows go further: a declined call begins no chain, and a declined void voids
    // nothing.
    if (row[cfRETURN_RESULTCODE] != kApproved) continue;
    if (method == kVoid) {
      if (!origId.empty()) voided.push_back(origId);
      continue;
    }
    TConcordChainCall call{method, Trim(row[cfRETURN_TRANSACTIONID]), Trim(row[cfRETURN_APPROVALNUMBER]),
                           row[cfCUSTOMREFNUMBER], origId, StoredCents(row[cfTRANSACTIONAMOUNT])};
    const auto named = origId.empty() ? chainOf.end() : chainOf.find(origId);
    // The chain named must be of a kind that can be completed. Any other settlement falls through
    // and begins its own chain as a completion.
    if (method == kSettle && named != chainOf.end() && chains[named->second].Kind->Completion != C::None) {
      if (!call.Id.empty()) chainOf[call.Id] = named->second;
      chains[named->second].Calls.push_back(std::move(call));
      continue;
    }
    const TConcordChainKind* kind = ConcordChainKind(method);
    if (kind == nullptr) continue;
    // Noted before the chain is added, so the present size is the index it is about to get. The id
    // named may be a settlement's, which leads to its authorization's chain.
    if (kind->VoidType == ttVoidReturn && named != chainOf.end()) returns.emplace_back(chains.size(), origId);
    if (!call.Id.empty()) chainOf[call.Id] = chains.size();
    chains.push_back({kind, row[cfACCOUNTNUMBER], {std::move(call)}, 0});
  }
  for (TConcordChain& chain : chains) {
    for (TConcordChainCall& call : chain.Calls) {
      call.Voided = !call.Id.empty() && std::find(voided.begin(), voided.end(), call.Id) != voided.end();
    }
  }
  for (const auto& [returned, named] : returns) {
    const TConcordChain& refund = chains[returned];
    // Needs the void marks set above. For a sale with returns of 3000 and 2500 cents, the second
    // voided, RefundedCents is 3000.
    if (!refund.Head().Voided) chains[chainOf[named]].RefundedCents += refund.Head().Cents;
  }
  // Kept apart from RefundedCents, since the service may or may not have paid these returns.
  for (const auto& [cents, named] : unknownReturns) {
    if (const auto sale = chainOf.find(named); sale != chainOf.end()) chains[sale->second].UnknownRefundCents += cents;
  }
  return chains;
}

// The first match in chain order, or null, also for an empty id. The pointer is into the caller's
// chains and lasts no longer than they do.
const TConcordChain* ChainOfId(std::span<const TConcordChain> chains, const std::string& transactionId) {
  for (const TConcordChain& chain : chains) {
    if (chain.Carries(TOriginalKey::TransactionId, transactionId)) return &chain;
  }
  return nullptr;
}

}  // namespace quorlen
