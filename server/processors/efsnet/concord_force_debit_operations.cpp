// The EFSNet returns, debit operations and the force, which completes a
// stored authorization or records the clerk's voice authorization first.
#include <cstdint>
#include <exception>
#include <vector>
#include <string>
#include <utility>

#include "common/base/text_helpers.h"
#include "common/com/outcome_words.h"
#include "common/store/original_rule.h"
#include "common/system/transact_log.h"
#include "server/processors/base/inner_errors.h"
#include "server/processors/base/replaced_capture.h"
#include "server/processors/efsnet/concord_chains.h"
#include "server/processors/efsnet/concord_operation.h"

namespace quorlen {

namespace {

constexpr const char* kNoPreAuth =
    "Force - Unable to locate original Pre-Auth approval number.  Force using Quorlen Client.";
constexpr const char* kPreAuthVoided = "Force - the Pre-Auth was voided.  Nothing was sent.";
constexpr const char* kEarlierCaptureStands =
    "Force - the earlier completion of the Pre-Auth could not be voided; it stands and nothing more was sent";
constexpr const char* kReturnOfVoided = "Return - the sale named was voided.  Nothing was sent.";
constexpr int kForceSearchDays = 30;
// A force that names no approval code looks back as far as the approval code
// it stands for may be.
constexpr int kPreAuthLookUpDays = 60;

TConcordStore::TCallValues DebitValues(const std::string& receipt, const std::string& clerk,
                                       const std::string& amount, const std::string& salesTax,
                                       const std::string& account, const std::string& track,
                                       const std::string& pinBlock, const std::string& keySerial) {
  return {.receipt = receipt, .clerk = clerk, .amount = amount, .salesTax = salesTax, .account = account,
          .track = track, .pinBlock = pinBlock, .keySerial = keySerial};
}

}  // namespace

void TConcordStore::CreditCardCredit(TQVTran& tran, S receipt, S clerk, S amount, S salesTax, S account,
                                     S expiration, S track) {
  TCallValues values{.receipt = receipt, .clerk = clerk, .amount = amount, .salesTax = salesTax, .account = account,
                     .expiration = expiration, .track = track};
  try {
    if (!ReturnFitsItsSale(tran, account, amount, values.origTransactionId)) {
      tran.RESULT_SUCCESS = false;
      TransactLog(true, 0, "CreditCardCredit- " + tran.RESULT_DESCRIPTION);
      return;
    }
  } catch (const std::exception& e) {
    AnswerInnerError(tran, "CreditCardCredit", e.what());
    return;
  }
  Run(ConcordOperation(TConcordOp::Credit), tran, std::move(values));
}

bool TConcordStore::ReturnFitsItsSale(TQVTran& tran, S account, S amount, std::string& saleId) {
  TOriginalAsk ask;
  ask[TOriginalKey::TransactionId] = Trim(tran.ITEMNO);
  ask[TOriginalKey::ApprovalCode] = Trim(tran.ORIGINALAPPROVAL);
  if (ask[TOriginalKey::TransactionId].empty() && ask[TOriginalKey::ApprovalCode].empty()) return true;
  std::vector<TConcordChain> chains;
  LoadChains("CreditCardCredit", kPreAuthLookUpDays, false, chains);
  std::vector<TOriginalCandidate> candidates;
  std::vector<const TConcordChain*> of;
  for (const TConcordChain& chain : chains) {
    if (chain.Account != account) continue;
    candidates.push_back(chain.Candidate(ask, false));
    of.push_back(&chain);
  }
  const TOriginalMatch match = FindOriginal(TFollowUp::Void, ask, candidates);
  switch (match.Outcome) {
    case TOriginalOutcome::NotFound:
      // A sale the store does not hold: the return goes as it always has.
      return true;
    case TOriginalOutcome::Ambiguous:
      tran.RESULT_DESCRIPTION = kOriginalAmbiguous;
      return false;
    case TOriginalOutcome::Taken:
      tran.RESULT_DESCRIPTION = kReturnOfVoided;
      return false;
    case TOriginalOutcome::Found:
      break;
  }
  const TConcordChain& sale = *of[static_cast<size_t>(match.Index)];
  if (!sale.Kind->Refundable) {
    tran.RESULT_DESCRIPTION = std::string("Return - the transaction named is a ") + sale.Kind->Name +
                              ", not a sale.  Nothing was sent.";
    return false;
  }
  int64_t cents = 0;
  (void)ParseAmountToCents(Trim(amount), cents);
  if (sale.RefundedCents + cents > sale.HeldCents()) {
    tran.RESULT_DESCRIPTION = "Return - the refunds of the sale would exceed it: it holds " +
                              CentsToAmountText(sale.HeldCents()) + ", " + CentsToAmountText(sale.RefundedCents) +
                              " returned already.  Nothing was sent.";
    return false;
  }
  if (sale.RefundedCents + sale.UnknownRefundCents + cents > sale.HeldCents()) {
    tran.RESULT_DESCRIPTION = "Return - one return's outcome is not known yet, and with it the refunds of the sale "
                              "would exceed it: it holds " + CentsToAmountText(sale.HeldCents()) + ", " +
                              CentsToAmountText(sale.RefundedCents) + " returned, " +
                              CentsToAmountText(sale.UnknownRefundCents) + " of unknown outcome.  Nothing was sent.";
    return false;
  }
  // The return's row names its sale, so the next return counts it.
  saleId = sale.Head().Id;
  return true;
}

void TConcordStore::DebitCardCharge(TQVTran& tran, S receipt, S clerk, S amount, S salesTax, S cashBack,
                                    S account, S track, S pinBlock, S keySerial, S, S, S) {
  TCallValues values = DebitValues(receipt, clerk, amount, salesTax, account, track, pinBlock, keySerial);
  values.cashBack = cashBack;
  Run(ConcordOperation(TConcordOp::DebitCharge), tran, std::move(values));
}

void TConcordStore::DebitCardCredit(TQVTran& tran, S receipt, S clerk, S amount, S salesTax, S account, S track,
                                    S pinBlock, S keySerial, S, S, S) {
  Run(ConcordOperation(TConcordOp::DebitCredit), tran,
      DebitValues(receipt, clerk, amount, salesTax, account, track, pinBlock, keySerial));
}

void TConcordStore::CreditCardForce(TQVTran& tran, S receipt, S clerk, S amount, S salesTax, S account,
                                    S expiration, S track, S originalApproval) {
  Force(tran, receipt, clerk, amount, salesTax, account, expiration, track, originalApproval);
}

bool TConcordStore::Force(TQVTran& tran, S receipt, S clerk, S amount, S salesTax, S account, S expiration,
                          S track, S originalApproval) {
  try {
    // Every step is handed this number in place of the receipt, so the
    // stored steps carry it and a later void finds them by it.
    const std::string reference = FmtRef(receipt);
    std::string approval = originalApproval;
    // A force that names no approval code looks its authorization up by the
    // receipt as sent and the amount; one that names it, by the code (that
    // of the authorization or of any completion of it).
    const bool lookUp = tran.LOCATEPREAUTH && Trim(approval).empty();
    TOriginalAsk ask;
    ask[TOriginalKey::ApprovalCode] = approval;
    ask[TOriginalKey::Receipt] = tran.RECEIPT;
    ask[TOriginalKey::Amount] = amount;
    std::string authorizationAmount;
    std::string authorizationId;
    std::string found;
    TConcordChainCall capture;
    const TOriginalOutcome outcome =
        Trim(approval).empty() && !lookUp
            ? TOriginalOutcome::NotFound
            : FindPreAuthCall(lookUp ? TFollowUp::ForceLookup : TFollowUp::Completion, ask, account,
                              lookUp ? kPreAuthLookUpDays : kForceSearchDays, authorizationAmount, authorizationId,
                              found, &capture);
    const bool known = (outcome == TOriginalOutcome::Found || outcome == TOriginalOutcome::Taken) &&
                       !(authorizationId.empty() && found.empty());
    // Taken with nothing found: every authorization named was voided.
    const bool voided = outcome == TOriginalOutcome::Taken && !known;
    if (outcome == TOriginalOutcome::Ambiguous || voided || (lookUp && !known)) {
      const char* why = outcome == TOriginalOutcome::Ambiguous ? kOriginalAmbiguous
                        : voided                                ? kPreAuthVoided
                                                                : kNoPreAuth;
      tran.RESULT_SUCCESS = false;
      tran.RESULT_DESCRIPTION = why;
      TransactLog(true, 0, why);
      return false;
    }
    if (lookUp) approval = found;
    // The voice authorisation (or the void of an earlier capture) and the
    // settlement each carry the request's line: the settlement's row, the
    // newest, answers it (concord_chains.h).
    const TLineForEachCall line;
    if (known) {
      // One authorization is captured once: a capture that stands is voided
      // before the authorization is settled again.
      // An amount the settlement cannot send is refused by it before the
      // earlier capture is voided.
      std::int64_t cents = 0;
      const bool sendable = Trim(amount).empty() || ParseAmountToCents(Trim(amount), cents);
      if (capture.Id.empty() || !sendable) {
        return CreditCardSettle(tran, reference, clerk, amount, salesTax, account, expiration, authorizationId,
                                authorizationAmount);
      }
      if (!VoidEarlierCapture(tran, capture)) return false;
      line.Hand();
      if (CreditCardSettle(tran, reference, clerk, amount, salesTax, account, expiration, authorizationId,
                           authorizationAmount)) {
        return true;
      }
      line.Hand();
      RestoreEarlierCapture(tran, clerk, account, expiration, authorizationId, authorizationAmount, capture);
      return false;
    }
    if (!CreditCardVoiceAuthorize(tran, reference, clerk, amount, salesTax, account, expiration, "", "", "", track,
                                  approval)) {
      return false;
    }
    // The reference the service knows the voice authorization by; with the
    // system counter on it is not the force's own number.
    const std::string voiceReference = lastReference_;
    line.Hand();
    if (CreditCardSettle(tran, reference, clerk, amount, salesTax, account, expiration, Result->TransactionID,
                         amount)) {
      return true;
    }
    TimeOutReversal(tran, voiceReference, amount);
  } catch (const std::exception& e) {
    AnswerInnerError(tran, "CreditCardForce", e.what());
  }
  return false;
}

void TConcordStore::RestoreEarlierCapture(TQVTran& tran, S clerk, S account, S expiration, S authorizationId,
                                          S authorizationAmount, const TConcordChainCall& earlier) {
  const std::string earlierAmount = CentsToAmountText(earlier.Cents);
  if (lastEnd_ == TCallEnd::Unknown &&
      OutcomeOf(false, tran.RESULT_APPROVALCODE, tran.RESULT_DESCRIPTION) != TOutcome::TakenBack) {
    // The new settlement may stand, its reversal not taken: settling again
    // could capture twice.
    TellReplacedCapture(tran, TReplacedCapture::NewUnknown, earlierAmount, "CreditCardForce");
    return;
  }
  TransactLog(false, 0, "CreditCardForce- the new completion was not made: the earlier one (" + earlierAmount +
                            ") is made again");
  // The clerk's answer stays the new settlement's; the earlier capture is
  // made again on a record of its own, under its own reference.
  TQVTran restore = tran;
  restore.AMOUNT = earlierAmount;
  const bool restored = CreditCardSettle(restore, earlier.Receipt, clerk, earlierAmount, "", account,
                                         expiration, authorizationId, authorizationAmount);
  TellReplacedCapture(
      tran, RestoreOutcome(restored, OutcomeOf(false, restore.RESULT_APPROVALCODE, restore.RESULT_DESCRIPTION)),
      earlierAmount, "CreditCardForce");
  if (!restored) {
    TransactLog(true, 0, "CreditCardForce- the earlier completion was not made again: " + restore.RESULT_DESCRIPTION);
  }
}

bool TConcordStore::VoidEarlierCapture(TQVTran& tran, const TConcordChainCall& capture) {
  TransactLog(false, 0, "CreditCardForce- the authorization was completed before (transaction " + capture.Id +
                            "): that completion is voided first");
  // The void answers on a record of its own: the force's words are the
  // settlement's, or why the force stopped.
  TQVTran earlier = tran;
  if (VoidByTransactionID(earlier, capture.Id)) return true;
  tran.RESULT_SUCCESS = false;
  const TOutcome voided = OutcomeOf(false, earlier.RESULT_APPROVALCODE, earlier.RESULT_DESCRIPTION);
  if (voided != TOutcome::Declined && voided != TOutcome::NotSent) {
    // The void may have taken the earlier capture back: it is not said to stand.
    tran.RESULT_APPROVALCODE = earlier.RESULT_APPROVALCODE;
    tran.RESULT_DESCRIPTION = earlier.RESULT_DESCRIPTION;
    tran.QVID = earlier.QVID;
    TellReplacedCapture(tran, TReplacedCapture::VoidUnknown, CentsToAmountText(capture.Cents), "CreditCardForce");
    return false;
  }
  tran.RESULT_APPROVALCODE.clear();
  tran.RESULT_DESCRIPTION = std::string(kEarlierCaptureStands) + " (" + earlier.RESULT_DESCRIPTION + ")";
  tran.QVID = earlier.QVID;
  TransactLog(true, 0, tran.RESULT_DESCRIPTION);
  return false;
}

}  // namespace quorlen
