// The credit-card, debit, check, electronic-check and host-administration types.
#include <array>
#include <string>

#include "common/base/qv_constants.h"
#include "common/base/qv_exception.h"
#include "common/system/transact_log.h"
#include "server/processing/transaction_routes.h"
#include "server/processors/base/processing_texts.h"

namespace quorlen {

namespace {

using L = TRouteLinks;
using T = TQVTran;

// One comma-separated string for VoidTransactionWithSearch. Adjacent literals join with nothing
// between them, so each piece but the last must end in its own comma, or two method names run
// together.
constexpr const char* kVoidSaleMethods =
    "CreditCardCharge,CreditCardAuthorize,CreditCardAuthorizationWithAuthentication,"
    "CreditCardVoiceAuthorize,CreditCardSettle,CreditCardCapture,CreditCardRefund,"
    "CreditCardCredit";
// The last two names of the sale list: a void of a return names no charge or authorization.
constexpr const char* kVoidReturnMethods = "CreditCardRefund,CreditCardCredit";
// Both debit calls made below stand here, because the single debit void type serves a purchase and
// a return alike.
constexpr const char* kDebitVoidMethods = "DebitCardCharge,DebitCardCredit";
// EFSNet takes a second amount where the first processor has none.
constexpr const char* kNoSecondAmount = "0.00";
// Fills the expiration argument of the debit void; the other debit calls pass no expiration at
// all.
constexpr const char* kNoExpiration = "N/A";

// Routing number first, then account, then check number: 111, 222 and 7 give "111 222 7". An empty
// field still leaves its space.
std::string MicrLine(const T& t) {
  return t.CHECKROUTINGNO + " " + t.CHECKACCOUNTNO + " " + t.CHECKNO;
}

// Transaction history needs no processor: its request only leaves a trace.
void CreateTransHistory(L&, T&) { TransactLog(false, 0, "CreateTransHistory:  Success"); }

// The version request is answered here, whatever the processor.
void VersionInfo(L&, T& t) {
  // Neither link is touched, so this succeeds even where no processor object or store exists. The
  // version text travels back in the approval code field.
  t.RESULT_SUCCESS = true;
  t.RESULT_APPROVALCODE = VersionFull;
}

// The third column of the table. Approve stands on the credit-card, check, e-check and adjustment
// rows, Decline on debit, balance and totals requests, None on the report, history and version
// requests.
constexpr auto A = TOfflineAnswer::Approve;
constexpr auto D = TOfflineAnswer::Decline;
constexpr auto N = TOfflineAnswer::None;

// After the offline answer come the first processor's handler and then EFSNet's; a null handler
// carries the refusal's text instead. Lookup takes the first row with a code, so a code must stand
// only once. A new type also needs its row in kCardKinds (unbegun_requests.cpp): without one,
// CallsSeen answers Unseen outside training, and a held request of that type is not taken again
// after a stop.
const std::array kCardRoutes = {
    TCardRoute{ttPurchase, "ICVSaleTransaction", A,
               {[](L& l, T& t) { l.twl.PurchaseTransaction(t, false, RequireRetail(l)); }},
               {[](L& l, T& t) {
                 RequireStore(l).CreditCardCharge(t, t.RECEIPT, t.CLERK, t.AMOUNT, kNoSecondAmount,
                                                  t.ACCOUNT, t.EXPIRATION, t.ZIP, t.ADDRESS, t.CV,
                                                  t.TRACK);
               }}},
    TCardRoute{ttVoidSale, "ICVVoidSaleTransaction", A,
               {[](L& l, T& t) { l.twl.VoidTransaction(t, RequireRetail(l)); }},
               {[](L& l, T& t) {
                 // No clerk or track goes with a void: receipt, account, expiration and amount
                 // describe the original, and the list names the calls it may have been made by.
                 RequireStore(l).VoidTransactionWithSearch(t, t.RECEIPT, t.ACCOUNT, t.EXPIRATION,
                                                           t.AMOUNT, kVoidSaleMethods);
               }}},
    TCardRoute{ttReturn, "ICVReturnTransaction", A,
               {[](L& l, T& t) { l.twl.ReturnTransaction(t, false, RequireRetail(l)); }},
               {[](L& l, T& t) {
                 // A return goes out as CreditCardCredit, a name both credit-card void lists
                 // carry; a change of method here must be made there too. Unlike the sale, it
                 // passes no ZIP, address or CV.
                 RequireStore(l).CreditCardCredit(t, t.RECEIPT, t.CLERK, t.AMOUNT, kNoSecondAmount,
                                                  t.ACCOUNT, t.EXPIRATION, t.TRACK);
               }}},
    TCardRoute{ttVoidReturn, "ICVVoidReturnTransaction", A,
               {[](L& l, T& t) { l.twl.VoidTransaction(t, RequireRetail(l)); }},
               {[](L& l, T& t) {
                 // Differs from the void of a sale only in the method list. The first processor
                 // gets the same VoidTransaction call for both, with only the request itself to
                 // tell them apart.
                 RequireStore(l).VoidTransactionWithSearch(t, t.RECEIPT, t.ACCOUNT, t.EXPIRATION,
                                                           t.AMOUNT, kVoidReturnMethods);
               }}},
    TCardRoute{ttForce, "ICVForceTransaction", A,
               {[](L& l, T& t) { l.twl.ForceTransaction(t, false, RequireRetail(l)); }},
               {[](L& l, T& t) {
                 // The only route that passes ORIGINALAPPROVAL, the approval the request brings
                 // with it.
                 RequireStore(l).CreditCardForce(t, t.RECEIPT, t.CLERK, t.AMOUNT, kNoSecondAmount,
                                                 t.ACCOUNT, t.EXPIRATION, t.TRACK,
                                                 t.ORIGINALAPPROVAL);
               }}},
    TCardRoute{ttPreAuth, "ICVPreAuthTransaction", A,
               {[](L& l, T& t) { l.twl.PreAuthTransaction(t, RequireRetail(l)); }},
               {[](L& l, T& t) {
                 // Takes the sale's arguments in the sale's order. CreditCardAuthorize is in
                 // kVoidSaleMethods, so a void of a sale covers a pre-authorization as well.
                 RequireStore(l).CreditCardAuthorize(t, t.RECEIPT, t.CLERK, t.AMOUNT,
                                                     kNoSecondAmount, t.ACCOUNT, t.EXPIRATION,
                                                     t.ZIP, t.ADDRESS, t.CV, t.TRACK);
               }}},
    TCardRoute{ttCheckVerification, "ICVCheckTransaction", A,
               {[](L& l, T& t) { l.twl.CheckVerificationTransaction(t, RequireRetail(l)); }},
               {nullptr, "DL Check verification format not supported by Concord EFSNet"}},
    TCardRoute{ttCheckMICRVerification, "ICVMICRTransaction", A,
               {[](L& l, T& t) { l.twl.CheckVerificationTransaction(t, RequireRetail(l)); }},
               {[](L& l, T& t) {
                 // The account goes before the routing number here, while MicrLine puts the
                 // routing number first; keep the two orders apart when editing.
                 RequireStore(l).STARChek(t, t.RECEIPT, t.CLERK, t.AMOUNT, t.CHECKACCOUNTNO,
                                          t.CHECKROUTINGNO, t.CHECKNO, MicrLine(t));
               }}},
    TCardRoute{ttDebitPurchase, "ICVDebitSaleTransaction", D,
               {[](L& l, T& t) { l.twl.DebitPurchaseTransaction(t, false, RequireRetail(l)); }},
               {[](L& l, T& t) {
                 // Cash back has its own argument after the fixed second amount and is not added
                 // in here: AMOUNT 20.00 with CASHBACKAMOUNT 5.00 passes 20.00, 0.00, 5.00.
                 RequireStore(l).DebitCardCharge(t, t.RECEIPT, t.CLERK, t.AMOUNT, kNoSecondAmount,
                                                 t.CASHBACKAMOUNT, t.ACCOUNT, t.TRACK, t.DEBITPIN,
                                                 t.DEBITKEY, "", "", "");
               }}},
    TCardRoute{ttDebitReturn, "ICVDebitReturnTransaction", D,
               {[](L& l, T& t) { l.twl.DebitReturnTransaction(t, false, RequireRetail(l)); }},
               {[](L& l, T& t) {
                 // One argument shorter than the purchase, as a return has no cash back.
                 RequireStore(l).DebitCardCredit(t, t.RECEIPT, t.CLERK, t.AMOUNT, kNoSecondAmount,
                                                 t.ACCOUNT, t.TRACK, t.DEBITPIN, t.DEBITKEY, "", "",
                                                 "");
               }}},
    TCardRoute{ttDebitVoid, "ICVDebitVoidTransaction", D,
               {[](L& l, T& t) { l.twl.VoidTransaction(t, RequireRetail(l)); }},
               {[](L& l, T& t) {
                 RequireStore(l).VoidTransactionWithSearch(t, t.RECEIPT, t.ACCOUNT, kNoExpiration,
                                                           t.AMOUNT, kDebitVoidMethods);
               }}},
    TCardRoute{ttAdjustment, "QVAdjustmentTransaction", A,
               {[](L& l, T& t) { l.twl.AdjustmentTransaction(t, RequireRetail(l)); }},
               {nullptr, "Adjustment transaction not supported by Concord EFSNet"}},
    TCardRoute{ttBalanceInquiry, "QVBalanceRequest", D,
               {[](L& l, T& t) { l.twl.BalanceRequest(t, RequireRetail(l)); }},
               {nullptr, "Balance Request transaction not supported by Concord EFSNet"}},
    TCardRoute{ttForceBalance, "QVForceBalanceRequest", D,
               {[](L& l, T& t) { l.twl.ForceBalanceRequest(t, RequireRetail(l)); }},
               {nullptr, "Force Balance transaction not supported by Concord EFSNet"}},
    TCardRoute{ttTotalsReview, "QVTotalsReview", D,
               {[](L& l, T& t) { l.twl.TotalsReview(t, true, RequireRetail(l)); }},
               {[](L& l, T& t) { RequireStore(l).GetProcessorTotals(t, t.CLERK); }}},
    TCardRoute{ttReport, "QVReportRequest", N,
               {[](L& l, T& t) { l.twl.GetReport(t); }},
               {[](L& l, T& t) {
                 // Among the handlers that use l.twl, only the report's does without
                 // RequireRetail, so a null retail object raises nothing at this point; EFSNet's
                 // side still needs its store.
                 RequireStore(l).GetQVReport(t, t.REPORTTYPE, t.REPORTSTARTDATE, t.REPORTENDDATE,
                                             t.CLERK, t.REPORTGROUPBY);
               }}},
    TCardRoute{ttTransactionHistory, "CreateTransHistory", N, {&CreateTransHistory},
               {&CreateTransHistory}},
    TCardRoute{ttGetQVVersionInfo, "GetQVVersionInfo", N, {&VersionInfo}, {&VersionInfo}},
    TCardRoute{ttECheckVerify, "ECheckVerifyTransaction", A,
               {[](L& l, T& t) { l.twl.ECheckVerifyTransaction(t, RequireRetail(l)); }},
               {nullptr, "ECheck verification not supported by Concord EFSNet"}},
    TCardRoute{ttECheckVoid, "ECheckVoidTransaction", A,
               {[](L& l, T& t) { l.twl.ECheckVoidTransaction(t, RequireRetail(l)); }},
               {nullptr, "ECheck void not supported by Concord EFSNet"}},
    TCardRoute{ttECheckOverride, "ECheckOverrideTransaction", A,
               {[](L& l, T& t) { l.twl.ECheckOverrideTransaction(t, RequireRetail(l)); }},
               {nullptr, "ECheck override not supported by Concord EFSNet"}},
    TCardRoute{ttECheckDeposit, "ECheckDepositTransaction", A,
               {[](L& l, T& t) { l.twl.ECheckDepositTransaction(t, RequireRetail(l)); }},
               {nullptr, "ECheck deposit not supported by Concord EFSNet"}},
};

}  // namespace

// The span views the static table itself, so it stays valid after the call and owns nothing.
std::span<const TCardRoute> CardRoutes() { return kCardRoutes; }

// The pointer leads into the static table: callers may keep it and must not free it.
const TCardRoute* FindCardRoute(int code) {
  for (const TCardRoute& route : kCardRoutes) {
    if (route.code == code) return &route;
  }
  // An unknown code is no error here. CallsSeen relies on the null: a type neither finder knows
  // counts as making no host call.
  return nullptr;
}

// Called while a handler's arguments are evaluated, so a null object raises before the processor's
// method is entered and nothing has been sent by then.
IRetailRef RequireRetail(const TRouteLinks& links) {
  if (!links.retail) throw EQuorlenError("The KdrCom Retail object is not available");
  return links.retail;
}

// The same rule for the stored-value link: a null object raises and is never handed on.
IStoreValueRef RequireStoreValue(const TRouteLinks& links) {
  if (!links.storeValue) throw EQuorlenError("The FennickCom StoreValue object is not available");
  return links.storeValue;
}

// GetConcordTransactions answers null when none of several stores fits the request's folder or
// merchant id; a null store must raise here, before the pointer is dereferenced. The reference
// returned passes no ownership.
TConcordTransactions& RequireStore(const TRouteLinks& links) {
  if (links.store == nullptr) throw EQuorlenError(kInvalidStore);
  return *links.store;
}

}  // namespace quorlen
