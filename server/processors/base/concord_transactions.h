/*
 * Defines the interface through which request processing reaches one EFSNet store, whatever class
 * implements it. Card, debit, check, void, report and gift operations are nearly all pure virtual
 * and return nothing: the outcome travels back in the record passed by reference. Two operations
 * have a body of their own, the sending of due reversals and the gift multi-issue, so a link that
 * supports neither need not override them. The other arguments are nearly all strings, so their
 * order is the contract and the compiler will not notice two of them swapped.
 */
#pragma once
// One EFSNet store's link to the Concord EFSNet web service. The connection
// manager makes one per store of "Concord.ini" and sets its identity; the
// link connects on its first transaction. Every operation takes the working
// record first, writes the outcome into it and catches and traces its own
// failures.
#include <atomic>
#include <string>

#include "server/core/qv_tran.h"

namespace quorlen {

class TConcordTransactions {
 public:
  virtual ~TConcordTransactions() = default;

  // These strings start empty and nothing here checks or converts them, so whoever makes the link
  // fills them before its first transaction.
  std::string StoreID;
  std::string StoreKey;
  // Upper-cased.
  std::string TransactionFolder;

  // Ten strings follow the record; `amount` and `amount2` stand side by side, and so do `zip` and
  // `address`, which are easy to swap.
  virtual void CreditCardCharge(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                                const std::string& amount, const std::string& amount2,
                                const std::string& account, const std::string& expiration,
                                const std::string& zip, const std::string& address,
                                const std::string& cv, const std::string& track) = 0;
  // Takes the same ten strings in the same order as the charge, so a call can change from one to
  // the other by name alone.
  virtual void CreditCardAuthorize(TQVTran& tran, const std::string& receipt,
                                   const std::string& clerk, const std::string& amount,
                                   const std::string& amount2, const std::string& account,
                                   const std::string& expiration, const std::string& zip,
                                   const std::string& address, const std::string& cv,
                                   const std::string& track) = 0;
  // Differs from the charge by having no `zip`, `address` or `cv`: `track` comes straight after
  // `expiration`.
  virtual void CreditCardCredit(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                                const std::string& amount, const std::string& amount2,
                                const std::string& account, const std::string& expiration,
                                const std::string& track) = 0;
  // Takes the arguments of the credit, then `originalApproval` as an eighth string.
  virtual void CreditCardForce(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                               const std::string& amount, const std::string& amount2,
                               const std::string& account, const std::string& expiration,
                               const std::string& track, const std::string& originalApproval) = 0;
  // `cashBackAmount` stands between `amount2` and `account`, and no `expiration` is passed, so a
  // credit card argument list does not fit here.
  virtual void DebitCardCharge(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                               const std::string& amount, const std::string& amount2,
                               const std::string& cashBackAmount, const std::string& account,
                               const std::string& track, const std::string& pinBlock,
                               const std::string& keySerial, const std::string& text1,
                               const std::string& text2, const std::string& text3) = 0;
  // Has the debit charge's order without `cashBackAmount`; an argument too many or too few is
  // caught by the compiler, two in the wrong order are not.
  virtual void DebitCardCredit(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                               const std::string& amount, const std::string& amount2,
                               const std::string& account, const std::string& track,
                               const std::string& pinBlock, const std::string& keySerial,
                               const std::string& text1, const std::string& text2,
                               const std::string& text3) = 0;
  // `expiration` may be "N/A"; `methods` is a comma-separated list of the
  // EFSNet method names whose transactions may be voided.
  virtual void VoidTransactionWithSearch(TQVTran& tran, const std::string& receipt,
                                         const std::string& account, const std::string& expiration,
                                         const std::string& amount, const std::string& methods) = 0;
  // Needs the transaction's own id; where only the card, amount and receipt are known, the search
  // above is the one to use.
  virtual void VoidTransaction(TQVTran& tran, const std::string& transactionId) = 0;
  virtual void STARChek(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                        const std::string& amount, const std::string& checkAccountNo,
                        const std::string& routingNo, const std::string& checkNo,
                        const std::string& micr) = 0;
  // `period`: "CURRENTACTIVITYPERIOD" or "LASTACTIVITYPERIOD", any case.
  virtual void GetProcessorTotals(TQVTran& tran, const std::string& period) = 0;
  // Sends the reversals due to this store's rows of unknown outcome, one try
  // each (due_reversals.h; a link without them has nothing to send). False
  // when a try met no host.
  virtual bool ReverseDueCalls(const std::atomic<bool>* stopping) {
    (void)stopping;
    // No try was made, so none can have missed its host; false here would report a host out of
    // reach to the caller.
    return true;
  }
  virtual void GetQVReport(TQVTran& tran, const std::string& reportType,
                           const std::string& startDate, const std::string& endDate,
                           const std::string& clerk, const std::string& groupBy) = 0;
  virtual void GiftCardActivate(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                                const std::string& amount, const std::string& account,
                                const std::string& cv, const std::string& track) = 0;
  // `salesTaxAmount` comes between `amount` and `account`; activation and balance increase have no
  // such argument, so their lists are one shorter.
  virtual void GiftCardCharge(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                              const std::string& amount, const std::string& salesTaxAmount,
                              const std::string& account, const std::string& cv,
                              const std::string& track) = 0;
  virtual void GiftCardCredit(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                              const std::string& amount, const std::string& salesTaxAmount,
                              const std::string& account, const std::string& cv,
                              const std::string& track) = 0;
  virtual void GiftCardBalanceIncrease(TQVTran& tran, const std::string& receipt,
                                       const std::string& clerk, const std::string& amount,
                                       const std::string& account, const std::string& cv,
                                       const std::string& track) = 0;
  // `clerk` comes first, as an inquiry takes neither receipt nor amount.
  virtual void GiftCardBalanceInquiry(TQVTran& tran, const std::string& clerk,
                                      const std::string& account, const std::string& cv,
                                      const std::string& track) = 0;
  // Both accounts come first, then `cv` and `track` of the first, then `cv2` and `track2` of the
  // second.
  virtual void GiftCardCombine(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                               const std::string& account, const std::string& account2,
                               const std::string& cv, const std::string& track,
                               const std::string& cv2, const std::string& track2) = 0;
  // Same parameter list as the combine, so calling the wrong one of the two compiles and only the
  // name tells them apart.
  virtual void GiftCardReplace(TQVTran& tran, const std::string& receipt, const std::string& clerk,
                               const std::string& account, const std::string& account2,
                               const std::string& cv, const std::string& track,
                               const std::string& cv2, const std::string& track2) = 0;
  // The web service has no multi-issue: every store refuses it with
  // kConcordMultiIssueRefusal, without a call.
  virtual void GiftCardMultiIssue(TQVTran& tran, const std::string& receipt,
                                  const std::string& clerk, const std::string& entryKind,
                                  const std::string& range, const std::string& groupCount,
                                  const std::string& accountCount, const std::string& value);
};

inline constexpr const char* kConcordMultiIssueRefusal =
    "Gift Multi-Issue transaction not supported by Quorlen for Concord EFSNet";

}  // namespace quorlen
