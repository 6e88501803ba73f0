/*
 * Declares four classes, one for each link interface, that can be used wherever the real link is
 * expected. They add no fields of their own, so an object needs no setup and holds nothing from
 * one call to the next. Callers work through the interface and find the refusal in the record they
 * passed. Each method is marked override, so a changed signature in an interface stops the build
 * here.
 */
#pragma once
// Processor links for a server built without them: every operation declines
// the transaction with kLinkNotAvailable and traces that it did.
#include "server/processors/base/concord_transactions.h"
#include "server/processors/base/fz_transaction.h"
#include "server/processors/base/fz_web_transaction.h"
#include "server/processors/base/twl_transactions.h"

namespace quorlen {

// The same text goes into RESULT_DESCRIPTION and the trace, so a change to it shows in both.
// `inline` lets the sources that include this header share one definition.
inline constexpr const char* kLinkNotAvailable = "Processor link not available";

// ReverseDueCalls is not overridden, so the interface's own body answers: it sends nothing, gives
// true, and neither declines nor traces.
class TUnavailableTWLTransactions : public TTWLTransactions {
 public:
  void PurchaseTransaction(TQVTran& tran, bool, IRetailRef) override;
  void ReturnTransaction(TQVTran& tran, bool, IRetailRef) override;
  void DebitPurchaseTransaction(TQVTran& tran, bool, IRetailRef) override;
  void DebitReturnTransaction(TQVTran& tran, bool, IRetailRef) override;
  void ForceTransaction(TQVTran& tran, bool, IRetailRef) override;
  void PreAuthTransaction(TQVTran& tran, IRetailRef) override;
  void VoidTransaction(TQVTran& tran, IRetailRef) override;
  void CheckVerificationTransaction(TQVTran& tran, IRetailRef) override;
  void AdjustmentTransaction(TQVTran& tran, IRetailRef) override;
  void BalanceRequest(TQVTran& tran, IRetailRef) override;
  void ForceBalanceRequest(TQVTran& tran, IRetailRef) override;
  void ECheckVerifyTransaction(TQVTran& tran, IRetailRef) override;
  void ECheckVoidTransaction(TQVTran& tran, IRetailRef) override;
  void ECheckOverrideTransaction(TQVTran& tran, IRetailRef) override;
  void ECheckDepositTransaction(TQVTran& tran, IRetailRef) override;
  // 0: nothing was sent.
  int TotalsReview(TQVTran& tran, bool, IRetailRef) override;
  void GetReport(TQVTran& tran) override;
};

// These methods return nothing; RESULT_SUCCESS in the record is what tells a caller that the gift
// operation was not done.
class TUnavailableFZTransaction : public TFZTransaction {
 public:
  void GiftIssueTransaction(TQVTran& tran, IStoreValueRef) override;
  void GiftActivateTransaction(TQVTran& tran, IStoreValueRef) override;
  void GiftPurchaseTransaction(TQVTran& tran, IStoreValueRef) override;
  void GiftReturnTransaction(TQVTran& tran, IStoreValueRef) override;
  void GiftVoidTransaction(TQVTran& tran, IStoreValueRef) override;
  void GiftQVVoidTransaction(TQVTran& tran, IStoreValueRef) override;
  void GiftAdjustTransaction(TQVTran& tran, IStoreValueRef) override;
  void GiftBalanceTransaction(TQVTran& tran, IStoreValueRef) override;
  void GiftCombineTransaction(TQVTran& tran, IStoreValueRef) override;
  void GiftReplaceTransaction(TQVTran& tran, IStoreValueRef) override;
  void GiftMultiIssueWithValueTransaction(TQVTran& tran, IStoreValueRef) override;
  void GiftBatchCloseoutTransaction(TQVTran& tran, IStoreValueRef) override;
};

// S only shortens the declarations. The definitions write const std::string& in full, which is the
// same type, so the two match. Count the S entries with care: GiftIssue has seven, GiftActivate
// six.
class TUnavailableFZWebTransaction : public TFZWebTransaction {
 public:
  using S = const std::string&;
  void GiftIssue(S, S, S, S, S, S, S, TQVTran& tran) override;
  void GiftActivate(S, S, S, S, S, S, TQVTran& tran) override;
  void GiftRedemption(S, S, S, S, S, S, S, S, S, TQVTran& tran) override;
  void GiftReturn(S, S, S, S, S, S, S, TQVTran& tran) override;
  void GiftAdjustment(S, S, S, S, S, S, S, TQVTran& tran) override;
  void GiftVoidWithLookup(S, S, S, S, S, S, S, TQVTran& tran) override;
  void GiftVoid(S, S, S, S, S, S, S, TQVTran& tran) override;
  void GiftInquiry(S, S, S, S, S, S, TQVTran& tran) override;
  void GiftCombine(S, S, S, S, S, S, S, S, TQVTran& tran) override;
  void GiftReplace(S, S, S, S, S, S, S, S, TQVTran& tran) override;
  void GiftQVMultiIssue(S, S, S, S, S, S, S, S, S, TQVTran& tran) override;
};

// The record is the first argument here, not the last as in the class above. S is declared again
// because the alias there belongs to that class alone.
class TUnavailableConcordTransactions : public TConcordTransactions {
 public:
  using S = const std::string&;
  void CreditCardCharge(TQVTran& tran, S, S, S, S, S, S, S, S, S, S) override;
  void CreditCardAuthorize(TQVTran& tran, S, S, S, S, S, S, S, S, S, S) override;
  void CreditCardCredit(TQVTran& tran, S, S, S, S, S, S, S) override;
  void CreditCardForce(TQVTran& tran, S, S, S, S, S, S, S, S) override;
  // Twelve strings, against ten for CreditCardCharge; as they share one type, the compiler catches
  // a wrong number of them but not a wrong order.
  void DebitCardCharge(TQVTran& tran, S, S, S, S, S, S, S, S, S, S, S, S) override;
  void DebitCardCredit(TQVTran& tran, S, S, S, S, S, S, S, S, S, S, S) override;
  void VoidTransactionWithSearch(TQVTran& tran, S, S, S, S, S) override;
  void VoidTransaction(TQVTran& tran, S) override;
  void STARChek(TQVTran& tran, S, S, S, S, S, S, S) override;
  void GetProcessorTotals(TQVTran& tran, S) override;
  void GetQVReport(TQVTran& tran, S, S, S, S, S) override;
  void GiftCardActivate(TQVTran& tran, S, S, S, S, S, S) override;
  void GiftCardCharge(TQVTran& tran, S, S, S, S, S, S, S) override;
  void GiftCardCredit(TQVTran& tran, S, S, S, S, S, S, S) override;
  void GiftCardBalanceIncrease(TQVTran& tran, S, S, S, S, S, S) override;
  void GiftCardBalanceInquiry(TQVTran& tran, S, S, S, S) override;
  void GiftCardCombine(TQVTran& tran, S, S, S, S, S, S, S, S) override;
  void GiftCardReplace(TQVTran& tran, S, S, S, S, S, S, S, S) override;
};

}  // namespace quorlen
