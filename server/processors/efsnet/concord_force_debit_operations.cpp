// The EFSNet returns, debit operations and the force, which completes a
// stored authorization or records the clerk's voice authorization first.
#include <exception>
#include <string>
#include <utility>

#include "common/base/text_helpers.h"
#include "common/store/original_rule.h"
#include "common/system/transact_log.h"
#include "server/processors/base/inner_errors.h"
#include "server/processors/efsnet/concord_chains.h"
#include "server/processors/efsnet/concord_operation.h"

namespace quorlen {

namespace {

constexpr const char* kNoPreAuth =
    "Force - Unable to locate original Pre-Auth approval number.  Force using Quorlen Client.";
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
  Run(ConcordOperation(TConcordOp::Credit), tran,
      {.receipt = receipt, .clerk = clerk, .amount = amount, .salesTax = salesTax, .account = account,
       .expiration = expiration, .track = track});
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
    // receipt as sent and the amount; one that names it, by the code.
    const bool lookUp = tran.LOCATEPREAUTH && Trim(approval).empty();
    TOriginalAsk ask;
    ask[TOriginalKey::ApprovalCode] = approval;
    ask[TOriginalKey::Receipt] = tran.RECEIPT;
    ask[TOriginalKey::Amount] = amount;
    std::string authorizationAmount;
    std::string authorizationId;
    std::string found;
    const TOriginalOutcome outcome =
        Trim(approval).empty() && !lookUp
            ? TOriginalOutcome::NotFound
            : FindPreAuthCall(lookUp ? TFollowUp::ForceLookup : TFollowUp::Completion, ask, account,
                              lookUp ? kPreAuthLookUpDays : kForceSearchDays, authorizationAmount, authorizationId,
                              found);
    const bool known = outcome == TOriginalOutcome::Found || (outcome == TOriginalOutcome::Taken && !found.empty());
    if (outcome == TOriginalOutcome::Ambiguous || (lookUp && !known)) {
      const char* why = outcome == TOriginalOutcome::Ambiguous ? kOriginalAmbiguous : kNoPreAuth;
      tran.RESULT_SUCCESS = false;
      tran.RESULT_DESCRIPTION = why;
      TransactLog(true, 0, why);
      return false;
    }
    if (lookUp) approval = found;
    // The voice authorisation and its settlement each carry the request's
    // line: the settlement's row, the newest, answers it (concord_chains.h).
    const TLineForEachCall line;
    if (known) {
      return CreditCardSettle(tran, reference, clerk, amount, salesTax, account, expiration, authorizationId,
                              authorizationAmount);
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

}  // namespace quorlen
