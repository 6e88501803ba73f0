#pragma once
// The EFSNet transactions of several calls, and the chains of the stored
// calls.
//
// A transaction of several calls: a gift replacement or combination (the old
// card's balance asked, the new card credited with it, the old card emptied),
// a force of an authorization the store does not hold (the clerk's voice
// authorization recorded, then settled) and a completion of an authorization
// settled before (the earlier settlement voided, then the new one). Each call
// carries the request's line into its journal entry and its row, so that
// whichever call a kill interrupts, the line has a row at the next start: the
// newest of its rows answers it, the last call's (call_journal.h).
//
// A call that, approved, leads on to another is no outcome of its request: a
// line whose newest row is such an approval was stopped between its calls
// (the new card may hold the value while the old one still does; the earlier
// capture is voided while the new one is not made), and it is answered as of
// unknown outcome, to be looked at before it is run again.
//
// A chain is one transaction's life among the stored calls: the call that
// began it (a sale, an authorization, a voice authorization, a return, a gift
// call), the settlements that captured an authorization, and the voids that
// took any of them back. A follow-up finds the chain by any identity a call of
// it carries and acts on what the chain holds now: one authorization is
// captured once, a void takes back the capture that stands, a void sale never
// takes a return, and the refunds of a sale never exceed it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/store/call_journal.h"
#include "common/store/concord_local_transactions.h"
#include "common/store/original_rule.h"

namespace quorlen {

// Why a request stopped between its calls has no outcome.
inline constexpr const char* kEndedBetweenCalls = "the program ended between the calls of the transaction";

// Whether an approved EFSNet row of the stored type `rowType` (its TRANTYPE)
// leads a request of `requestType` on to a further call.
bool ConcordCallLeadsOn(int requestType, const std::string& rowType);

// The request line of this thread, handed to each call of a transaction of
// several calls (each journalled call takes the line it finds).
class TLineForEachCall {
 public:
  TLineForEachCall() : line_(CurrentRequestLine()) {}
  // The next call carries the line.
  void Hand() const { SetRequestLine(line_); }

 private:
  std::string line_;
};

// How a completion (a force naming an authorization) finds a chain.
enum class TChainCompletion : std::uint8_t {
  None,           // no completion takes it
  ByCode,         // by the approval code (a voice authorization's is the clerk's code)
  ByCodeOrReceipt // by the approval code, or by the receipt when the force names none
};

// What a chain began as, by the method its first call is stored under, and
// the follow-ups that take it. The one inventory of the chains.
struct TConcordChainKind {
  const char* Method;
  const char* Name;             // as a refusal names it
  int VoidType;                 // the void request that takes it back
  TChainCompletion Completion;  // a settlement captures what it authorized
  bool Refundable;              // a return by reference takes back what it holds
};
std::span<const TConcordChainKind> ConcordChainKinds();
// The kind of a chain begun by `method`; nullptr for a call that begins none
// (a void, a settlement, an inquiry, the totals).
const TConcordChainKind* ConcordChainKind(const std::string& method);
// Whether `requestType` is a void that takes back chains of its own kinds
// (a void sale, a void return, a debit void, a gift void).
bool IsChainVoid(int requestType);
// Whether a void request of `requestType` takes a chain of `kind`: each void
// takes its own kinds; a request of no void type (the QV Void) takes any.
bool VoidTakesKind(int requestType, const TConcordChainKind& kind);

// One approved call of a chain.
struct TConcordChainCall {
  std::string Method;
  std::string Id;        // the service's transaction id
  std::string Approval;  // the approval code told
  std::string Receipt;   // the receipt or reference number it was sent with
  std::string OrigId;    // the transaction it names (a settlement's authorization)
  std::int64_t Cents = 0;
  bool Voided = false;
};

struct TConcordChain {
  const TConcordChainKind* Kind = nullptr;
  std::string Account;
  // The call that began it, then its settlements in the order they were made.
  std::vector<TConcordChainCall> Calls;
  // What the returns by reference naming it took back, those not voided.
  std::int64_t RefundedCents = 0;
  // What the returns by reference naming it whose outcome is not known yet
  // (neither reversed nor settled) may have taken back.
  std::int64_t UnknownRefundCents = 0;

  const TConcordChainCall& Head() const { return Calls.front(); }
  // Whether a settlement was ever made.
  bool Settled() const { return Calls.size() > 1; }
  // The settlement whose capture stands; nullptr when none does.
  const TConcordChainCall* LiveCapture() const;
  // The call a void takes back now: the capture that stands, else the call
  // that began it while nothing was settled; nullptr when all is taken back.
  const TConcordChainCall* VoidTarget() const;
  // What it holds now, in cents: the capture that stands, or the sale.
  std::int64_t HeldCents() const;
  // Whether a call of it carries `value` as `key` (a settlement whose
  // authorization is older than the calls loaded carries its id too).
  bool Carries(TOriginalKey key, const std::string& value) const;
  // The chain as a candidate of the rule of originals for `ask`: each key
  // holds the value asked where a call of the chain carries it. `completion`:
  // weighed by a force (voided = its authorization voided, completed = a
  // capture stands), else by a void (voided = nothing left to take back).
  TOriginalCandidate Candidate(const TOriginalAsk& ask, bool completion) const;
};

// The chains of the stored calls `rows`, given oldest first. Only approved
// calls count; a settlement joins the chain of the authorization it names,
// a void marks the call it names, a return naming a chain counts against it.
std::vector<TConcordChain> ConcordChains(std::span<const TConcordTexts> rows);

// The chain of `chains` with a call whose id is `transactionId`; nullptr when none.
const TConcordChain* ChainOfId(std::span<const TConcordChain> chains, const std::string& transactionId);

}  // namespace quorlen
