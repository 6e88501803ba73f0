/*
 * Refuses each operation these four classes override by handing the record and the operation's
 * name to one helper, Decline. The helper marks the record as failed, gives it a fixed description
 * and writes a trace line. The other arguments stay unnamed because no body uses them, and nothing
 * is kept between calls, so the operations may come in whatever order and with whatever values.
 * The caller learns of the refusal from the record, and for TotalsReview from the returned 0 as
 * well.
 */
#include "server/processors/base/unavailable_links.h"

#include <string>

#include "common/system/transact_log.h"

namespace quorlen {

namespace {

// Writes two result fields and leaves the rest of the record alone, so whatever the caller had in
// RESULT_APPROVALCODE or RESULT_REPORT is still there afterwards. `operation` goes only into the
// trace, not into the description the caller sees.
void Decline(TQVTran& tran, const char* operation) {
  tran.RESULT_SUCCESS = false;
  tran.RESULT_DESCRIPTION = kLinkNotAvailable;
  // The std::string comes first because two char pointers cannot be joined with +. A purchase is
  // traced as "ERROR: PurchaseTransaction- Processor link not available".
  TransactLog(true, 0, std::string("ERROR: ") + operation + "- " + kLinkNotAvailable);
}

}  // namespace

// The flag for accepting a duplicate makes no difference: true and false are declined alike. The
// reference is not looked at either, so an empty one, as when the server object could not be
// created, gives the same answer.
void TUnavailableTWLTransactions::PurchaseTransaction(TQVTran& tran, bool, IRetailRef) {
  Decline(tran, "PurchaseTransaction");
}

// The reference arrives by value, so a counted copy lives for the length of the call and is let go
// on return, although no method is called through it.
void TUnavailableTWLTransactions::ReturnTransaction(TQVTran& tran, bool, IRetailRef) {
  Decline(tran, "ReturnTransaction");
}

// The name is a literal typed by hand, not derived from the method. Whoever renames an operation
// must change the text here too, or the trace goes on showing the old name.
void TUnavailableTWLTransactions::DebitPurchaseTransaction(TQVTran& tran, bool, IRetailRef) {
  Decline(tran, "DebitPurchaseTransaction");
}

void TUnavailableTWLTransactions::DebitReturnTransaction(TQVTran& tran, bool, IRetailRef) {
  Decline(tran, "DebitReturnTransaction");
}

// A force gets no approval of its own either: RESULT_SUCCESS is false, as for a plain sale.
void TUnavailableTWLTransactions::ForceTransaction(TQVTran& tran, bool, IRetailRef) {
  Decline(tran, "ForceTransaction");
}

// The base declares this one without the duplicate flag, so the signature has one argument fewer
// than the sale's; `override` in the header makes the compiler refuse a mismatch.
void TUnavailableTWLTransactions::PreAuthTransaction(TQVTran& tran, IRetailRef) {
  Decline(tran, "PreAuthTransaction");
}

// Void sale, void return and debit void all arrive here, and the trace line does not say which of
// the three it was.
void TUnavailableTWLTransactions::VoidTransaction(TQVTran& tran, IRetailRef) {
  Decline(tran, "VoidTransaction");
}

// The record's type code, which tells the two check types apart, is not read, so both get the same
// answer.
void TUnavailableTWLTransactions::CheckVerificationTransaction(TQVTran& tran, IRetailRef) {
  Decline(tran, "CheckVerificationTransaction");
}

// No stored row is looked up or changed here; the result goes into the record passed in and
// nowhere else.
void TUnavailableTWLTransactions::AdjustmentTransaction(TQVTran& tran, IRetailRef) {
  Decline(tran, "AdjustmentTransaction");
}

// No totals are written, so figures found in the record after this call are those it came with.
void TUnavailableTWLTransactions::BalanceRequest(TQVTran& tran, IRetailRef) {
  Decline(tran, "BalanceRequest");
}

// Has its own name in the trace, which lets a reader of the log tell forced balance requests from
// plain ones.
void TUnavailableTWLTransactions::ForceBalanceRequest(TQVTran& tran, IRetailRef) {
  Decline(tran, "ForceBalanceRequest");
}

// The four e-check operations do not depend on one another here: a void, an override or a deposit
// is declined without asking whether a verification went before it.
void TUnavailableTWLTransactions::ECheckVerifyTransaction(TQVTran& tran, IRetailRef) {
  Decline(tran, "ECheckVerifyTransaction");
}

void TUnavailableTWLTransactions::ECheckVoidTransaction(TQVTran& tran, IRetailRef) {
  Decline(tran, "ECheckVoidTransaction");
}

void TUnavailableTWLTransactions::ECheckOverrideTransaction(TQVTran& tran, IRetailRef) {
  Decline(tran, "ECheckOverrideTransaction");
}

void TUnavailableTWLTransactions::ECheckDepositTransaction(TQVTran& tran, IRetailRef) {
  Decline(tran, "ECheckDepositTransaction");
}

// The unnamed bool is the interface's `requested`. A keep-alive call (false) is declined and
// traced like a review someone asked for, so each such call adds a trace line, and it gives 0
// where a ping over an IP connection gives 1.
int TUnavailableTWLTransactions::TotalsReview(TQVTran& tran, bool, IRetailRef) {
  Decline(tran, "TotalsReview");
  return 0;
}

// The interface has reports built from the transaction database, but this version reads none and
// leaves RESULT_REPORT as it was.
void TUnavailableTWLTransactions::GetReport(TQVTran& tran) { Decline(tran, "GetReport"); }

// The gift operations from here to the batch closeout take an IStoreValueRef in place of the
// retail reference. It is ignored in the same way, and Decline needs nothing but the record and
// the name.
void TUnavailableFZTransaction::GiftIssueTransaction(TQVTran& tran, IStoreValueRef) {
  Decline(tran, "GiftIssueTransaction");
}

void TUnavailableFZTransaction::GiftActivateTransaction(TQVTran& tran, IStoreValueRef) {
  Decline(tran, "GiftActivateTransaction");
}

void TUnavailableFZTransaction::GiftPurchaseTransaction(TQVTran& tran, IStoreValueRef) {
  Decline(tran, "GiftPurchaseTransaction");
}

void TUnavailableFZTransaction::GiftReturnTransaction(TQVTran& tran, IStoreValueRef) {
  Decline(tran, "GiftReturnTransaction");
}

// This void and GiftQVVoidTransaction are separate entries of the interface. Both end in the same
// refusal, so only the name in the trace tells which one was called.
void TUnavailableFZTransaction::GiftVoidTransaction(TQVTran& tran, IStoreValueRef) {
  Decline(tran, "GiftVoidTransaction");
}

void TUnavailableFZTransaction::GiftQVVoidTransaction(TQVTran& tran, IStoreValueRef) {
  Decline(tran, "GiftQVVoidTransaction");
}

void TUnavailableFZTransaction::GiftAdjustTransaction(TQVTran& tran, IStoreValueRef) {
  Decline(tran, "GiftAdjustTransaction");
}

// A refusal is not a balance of zero: test RESULT_SUCCESS before taking an amount from the record.
void TUnavailableFZTransaction::GiftBalanceTransaction(TQVTran& tran, IStoreValueRef) {
  Decline(tran, "GiftBalanceTransaction");
}

// The refusal comes before either card is touched, so there is no half-done combine to undo.
void TUnavailableFZTransaction::GiftCombineTransaction(TQVTran& tran, IStoreValueRef) {
  Decline(tran, "GiftCombineTransaction");
}

void TUnavailableFZTransaction::GiftReplaceTransaction(TQVTran& tran, IStoreValueRef) {
  Decline(tran, "GiftReplaceTransaction");
}

// One call gives one refusal and one trace line, however many cards were asked for, because there
// is no loop over them.
void TUnavailableFZTransaction::GiftMultiIssueWithValueTransaction(TQVTran& tran, IStoreValueRef) {
  Decline(tran, "GiftMultiIssueWithValueTransaction");
}

// No batch is closed and no mark is kept, so a repeated closeout is declined again in the same
// way.
void TUnavailableFZTransaction::GiftBatchCloseoutTransaction(TQVTran& tran, IStoreValueRef) {
  Decline(tran, "GiftBatchCloseoutTransaction");
}

// In this class the strings come first and the record last. The strings are not checked, so empty
// or malformed values get the same refusal as good ones.
void TUnavailableFZWebTransaction::GiftIssue(const std::string&, const std::string&,
                                             const std::string&, const std::string&,
                                             const std::string&, const std::string&,
                                             const std::string&, TQVTran& tran) {
  Decline(tran, "GiftIssue");
}

void TUnavailableFZWebTransaction::GiftActivate(const std::string&, const std::string&,
                                                const std::string&, const std::string&,
                                                const std::string&, const std::string&,
                                                TQVTran& tran) {
  Decline(tran, "GiftActivate");
}

// Takes nine strings, two more than GiftIssue. As they are unnamed here, look up their meaning and
// order in the base class before adding code that uses them.
void TUnavailableFZWebTransaction::GiftRedemption(const std::string&, const std::string&,
                                                  const std::string&, const std::string&,
                                                  const std::string&, const std::string&,
                                                  const std::string&, const std::string&,
                                                  const std::string&, TQVTran& tran) {
  Decline(tran, "GiftRedemption");
}

void TUnavailableFZWebTransaction::GiftReturn(const std::string&, const std::string&,
                                              const std::string&, const std::string&,
                                              const std::string&, const std::string&,
                                              const std::string&, TQVTran& tran) {
  Decline(tran, "GiftReturn");
}

void TUnavailableFZWebTransaction::GiftAdjustment(const std::string&, const std::string&,
                                                  const std::string&, const std::string&,
                                                  const std::string&, const std::string&,
                                                  const std::string&, TQVTran& tran) {
  Decline(tran, "GiftAdjustment");
}

// No lookup takes place: the refusal is the whole of the method, as it is for GiftVoid below.
void TUnavailableFZWebTransaction::GiftVoidWithLookup(const std::string&, const std::string&,
                                                      const std::string&, const std::string&,
                                                      const std::string&, const std::string&,
                                                      const std::string&, TQVTran& tran) {
  Decline(tran, "GiftVoidWithLookup");
}

void TUnavailableFZWebTransaction::GiftVoid(const std::string&, const std::string&,
                                            const std::string&, const std::string&,
                                            const std::string&, const std::string&,
                                            const std::string&, TQVTran& tran) {
  Decline(tran, "GiftVoid");
}

void TUnavailableFZWebTransaction::GiftInquiry(const std::string&, const std::string&,
                                               const std::string&, const std::string&,
                                               const std::string&, const std::string&,
                                               TQVTran& tran) {
  Decline(tran, "GiftInquiry");
}

// Traced as "GiftCombine", while the class above traces "GiftCombineTransaction"; the ending tells
// the two gift links apart in the log.
void TUnavailableFZWebTransaction::GiftCombine(const std::string&, const std::string&,
                                               const std::string&, const std::string&,
                                               const std::string&, const std::string&,
                                               const std::string&, const std::string&,
                                               TQVTran& tran) {
  Decline(tran, "GiftCombine");
}

void TUnavailableFZWebTransaction::GiftReplace(const std::string&, const std::string&,
                                               const std::string&, const std::string&,
                                               const std::string&, const std::string&,
                                               const std::string&, const std::string&,
                                               TQVTran& tran) {
  Decline(tran, "GiftReplace");
}

// As with the multi-issue above, the whole request is refused at once, with no result for a single
// card.
void TUnavailableFZWebTransaction::GiftQVMultiIssue(const std::string&, const std::string&,
                                                    const std::string&, const std::string&,
                                                    const std::string&, const std::string&,
                                                    const std::string&, const std::string&,
                                                    const std::string&, TQVTran& tran) {
  Decline(tran, "GiftQVMultiIssue");
}

// Here the record comes first and the strings follow. None of the ten is passed to Decline, so
// what the caller puts in them does not reach the trace line; keep it so when changing the trace.
void TUnavailableConcordTransactions::CreditCardCharge(TQVTran& tran, const std::string&,
                                                       const std::string&, const std::string&,
                                                       const std::string&, const std::string&,
                                                       const std::string&, const std::string&,
                                                       const std::string&, const std::string&,
                                                       const std::string&) {
  Decline(tran, "CreditCardCharge");
}

void TUnavailableConcordTransactions::CreditCardAuthorize(TQVTran& tran, const std::string&,
                                                          const std::string&, const std::string&,
                                                          const std::string&, const std::string&,
                                                          const std::string&, const std::string&,
                                                          const std::string&, const std::string&,
                                                          const std::string&) {
  Decline(tran, "CreditCardAuthorize");
}

// A credit takes seven strings where a charge takes ten, so the two argument lists cannot be
// swapped for one another.
void TUnavailableConcordTransactions::CreditCardCredit(TQVTran& tran, const std::string&,
                                                       const std::string&, const std::string&,
                                                       const std::string&, const std::string&,
                                                       const std::string&, const std::string&) {
  Decline(tran, "CreditCardCredit");
}

void TUnavailableConcordTransactions::CreditCardForce(TQVTran& tran, const std::string&,
                                                      const std::string&, const std::string&,
                                                      const std::string&, const std::string&,
                                                      const std::string&, const std::string&,
                                                      const std::string&) {
  Decline(tran, "CreditCardForce");
}

// With twelve strings this is the longest list in the class; the debit credit after it has eleven.
// A string added or dropped on one side only no longer matches the declaration and does not
// compile.
void TUnavailableConcordTransactions::DebitCardCharge(
    TQVTran& tran, const std::string&, const std::string&, const std::string&, const std::string&,
    const std::string&, const std::string&, const std::string&, const std::string&,
    const std::string&, const std::string&, const std::string&, const std::string&) {
  Decline(tran, "DebitCardCharge");
}

void TUnavailableConcordTransactions::DebitCardCredit(TQVTran& tran, const std::string&,
                                                      const std::string&, const std::string&,
                                                      const std::string&, const std::string&,
                                                      const std::string&, const std::string&,
                                                      const std::string&, const std::string&,
                                                      const std::string&, const std::string&) {
  Decline(tran, "DebitCardCredit");
}

// No search is made, so the answer does not tell whether the transaction to void exists.
void TUnavailableConcordTransactions::VoidTransactionWithSearch(TQVTran& tran, const std::string&,
                                                                const std::string&,
                                                                const std::string&,
                                                                const std::string&,
                                                                const std::string&) {
  Decline(tran, "VoidTransactionWithSearch");
}

// Traces the same "VoidTransaction" as the first class in these sources, so that line alone does
// not show which of the two links declined.
void TUnavailableConcordTransactions::VoidTransaction(TQVTran& tran, const std::string&) {
  Decline(tran, "VoidTransaction");
}

// The trace repeats the method's own spelling, capitals included, which matters when searching the
// log for it.
void TUnavailableConcordTransactions::STARChek(TQVTran& tran, const std::string&,
                                               const std::string&, const std::string&,
                                               const std::string&, const std::string&,
                                               const std::string&, const std::string&) {
  Decline(tran, "STARChek");
}

// Returns nothing, unlike TotalsReview, so the record is the caller's only sign of the refusal.
void TUnavailableConcordTransactions::GetProcessorTotals(TQVTran& tran, const std::string&) {
  Decline(tran, "GetProcessorTotals");
}

// RESULT_REPORT is not cleared: a text already in the record stays beside the failed result.
void TUnavailableConcordTransactions::GetQVReport(TQVTran& tran, const std::string&,
                                                  const std::string&, const std::string&,
                                                  const std::string&, const std::string&) {
  Decline(tran, "GetQVReport");
}

// The names traced from here on begin with "GiftCard", which sets them apart from the operations
// of the two gift classes above.
void TUnavailableConcordTransactions::GiftCardActivate(TQVTran& tran, const std::string&,
                                                       const std::string&, const std::string&,
                                                       const std::string&, const std::string&,
                                                       const std::string&) {
  Decline(tran, "GiftCardActivate");
}

void TUnavailableConcordTransactions::GiftCardCharge(TQVTran& tran, const std::string&,
                                                     const std::string&, const std::string&,
                                                     const std::string&, const std::string&,
                                                     const std::string&, const std::string&) {
  Decline(tran, "GiftCardCharge");
}

void TUnavailableConcordTransactions::GiftCardCredit(TQVTran& tran, const std::string&,
                                                     const std::string&, const std::string&,
                                                     const std::string&, const std::string&,
                                                     const std::string&, const std::string&) {
  Decline(tran, "GiftCardCredit");
}

// No amount is added and none is reported back; the record carries just the refusal.
void TUnavailableConcordTransactions::GiftCardBalanceIncrease(
    TQVTran& tran, const std::string&, const std::string&, const std::string&, const std::string&,
    const std::string&, const std::string&) {
  Decline(tran, "GiftCardBalanceIncrease");
}

void TUnavailableConcordTransactions::GiftCardBalanceInquiry(TQVTran& tran, const std::string&,
                                                             const std::string&, const std::string&,
                                                             const std::string&) {
  Decline(tran, "GiftCardBalanceInquiry");
}

void TUnavailableConcordTransactions::GiftCardCombine(TQVTran& tran, const std::string&,
                                                      const std::string&, const std::string&,
                                                      const std::string&, const std::string&,
                                                      const std::string&, const std::string&,
                                                      const std::string&) {
  Decline(tran, "GiftCardCombine");
}

// The old card is not retired and no new one is set up, so the caller may go on treating the old
// card as it did before the call.
void TUnavailableConcordTransactions::GiftCardReplace(TQVTran& tran, const std::string&,
                                                      const std::string&, const std::string&,
                                                      const std::string&, const std::string&,
                                                      const std::string&, const std::string&,
                                                      const std::string&) {
  Decline(tran, "GiftCardReplace");
}

}  // namespace quorlen
