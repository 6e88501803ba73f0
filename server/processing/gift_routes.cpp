// The gift-card types. The web operations take the record's texts first and
// the record last; "M" marks the account as typed by hand, and the empty
// texts and "1" fill parameters of the web interface with fixed values.
#include <array>

#include "server/processing/transaction_routes.h"

namespace quorlen {

namespace {

using L = TRouteLinks;
using T = TQVTran;

constexpr const char* kKeyed = "M";
// Takes the second place, after the account, in the web inquiry, replace and combine, where the
// issue and the purchase pass t.AMOUNT.
constexpr const char* kOneAccount = "1";
constexpr const char* kGiftNoExpiration = "N/A";
// One comma-separated text without blanks. The two literals are joined as they stand, so the comma
// that ends the first keeps GiftCardDeactivate and GiftCardBalanceIncrease apart; a name added at
// the break needs its own.
constexpr const char* kGiftVoidMethods =
    "GiftCardCharge,GiftCardRefund,GiftCardCredit,GiftCardActivate,GiftCardDeactivate,"
    "GiftCardBalanceIncrease";

// Each entry holds the type's code, the operation's name and three handlers in a fixed order:
// l.fz, l.fzWeb, then the store link. A handler without a function carries a text saying so
// instead, as the batch closeout does for the last two. The array's size is deduced from its
// entries, so a new type needs only an entry, with a code no other entry has.
const std::array kGiftRoutes = {
    TGiftRoute{ttGiftIssue, "GiftIssueTransaction",
               {[](L& l, T& t) { l.fz.GiftIssueTransaction(t, RequireStoreValue(l)); }},
               {[](L& l, T& t) {
                 // The texts are told apart by position only, and the order differs between
                 // operations: here the clerk comes before the receipt, in the void with lookup
                 // after it.
                 l.fzWeb.GiftIssue(t.ACCOUNT, t.AMOUNT, "", t.CLERK, t.RECEIPT, t.REGISTER, kKeyed,
                                   t);
               }},
               {[](L& l, T& t) {
                 RequireStore(l).GiftCardActivate(t, t.RECEIPT, t.CLERK, t.AMOUNT, t.ACCOUNT, t.CV,
                                                  t.TRACK);
               }}},
    TGiftRoute{ttGiftActivate, "GiftActivateTransaction",
               {[](L& l, T& t) { l.fz.GiftActivateTransaction(t, RequireStoreValue(l)); }},
               {[](L& l, T& t) {
                 l.fzWeb.GiftActivate(t.ACCOUNT, "", t.CLERK, t.RECEIPT, t.REGISTER, kKeyed, t);
               }},
               {[](L& l, T& t) {
                 // The same store operation as for the issue, amount included: the two types
                 // differ only on the other two links.
                 RequireStore(l).GiftCardActivate(t, t.RECEIPT, t.CLERK, t.AMOUNT, t.ACCOUNT, t.CV,
                                                  t.TRACK);
               }}},
    TGiftRoute{ttGiftPurchase, "GiftPurchaseTransaction",
               {[](L& l, T& t) { l.fz.GiftPurchaseTransaction(t, RequireStoreValue(l)); }},
               {[](L& l, T& t) {
                 l.fzWeb.GiftRedemption(t.ACCOUNT, t.AMOUNT, "", t.CLERK, t.RECEIPT, "", "",
                                        t.REGISTER, kKeyed, t);
               }},
               {[](L& l, T& t) {
                 RequireStore(l).GiftCardCharge(t, t.RECEIPT, t.CLERK, t.AMOUNT, t.SALESTAXAMOUNT,
                                                t.ACCOUNT, t.CV, t.TRACK);
               }}},
    TGiftRoute{ttGiftAdjustment, "GiftAdjustTransaction",
               {[](L& l, T& t) { l.fz.GiftAdjustTransaction(t, RequireStoreValue(l)); }},
               {[](L& l, T& t) {
                 l.fzWeb.GiftAdjustment(t.ACCOUNT, t.AMOUNT, "", t.CLERK, t.RECEIPT, t.REGISTER,
                                        kKeyed, t);
               }},
               {[](L& l, T& t) {
                 RequireStore(l).GiftCardBalanceIncrease(t, t.RECEIPT, t.CLERK, t.AMOUNT, t.ACCOUNT,
                                                         t.CV, t.TRACK);
               }}},
    TGiftRoute{ttGiftVoid, "GiftVoidTransaction",
               {[](L& l, T& t) { l.fz.GiftVoidTransaction(t, RequireStoreValue(l)); }},
               {[](L& l, T& t) {
                 // The original receipt comes before the void's own receipt; the clerk follows
                 // both.
                 l.fzWeb.GiftVoidWithLookup(t.ACCOUNT, t.AMOUNT, t.ORIGINALRECEIPT, t.RECEIPT,
                                            t.CLERK, t.REGISTER, kKeyed, t);
               }},
               {[](L& l, T& t) {
                 RequireStore(l).VoidTransactionWithSearch(t, t.RECEIPT, t.ACCOUNT, kGiftNoExpiration,
                                                           t.AMOUNT, kGiftVoidMethods);
               }}},
    TGiftRoute{ttGiftReturn, "GiftReturnTransaction",
               {[](L& l, T& t) { l.fz.GiftReturnTransaction(t, RequireStoreValue(l)); }},
               {[](L& l, T& t) {
                 l.fzWeb.GiftReturn(t.ACCOUNT, t.AMOUNT, "", t.CLERK, t.RECEIPT, t.REGISTER, kKeyed,
                                    t);
               }},
               {[](L& l, T& t) {
                 // A return goes out as a credit, not as GiftCardRefund, a name that stands here
                 // only in the void's method list.
                 RequireStore(l).GiftCardCredit(t, t.RECEIPT, t.CLERK, t.AMOUNT, t.SALESTAXAMOUNT,
                                                t.ACCOUNT, t.CV, t.TRACK);
               }}},
    TGiftRoute{ttGiftBalanceInquiry, "GiftBalanceTransaction",
               {[](L& l, T& t) { l.fz.GiftBalanceTransaction(t, RequireStoreValue(l)); }},
               {[](L& l, T& t) {
                 // The inquiry passes no receipt text, here or on the store link below.
                 l.fzWeb.GiftInquiry(t.ACCOUNT, kOneAccount, "", t.CLERK, t.REGISTER, kKeyed, t);
               }},
               {[](L& l, T& t) {
                 RequireStore(l).GiftCardBalanceInquiry(t, t.CLERK, t.ACCOUNT, t.CV, t.TRACK);
               }}},
    TGiftRoute{ttGiftReplace, "GiftReplaceTransaction",
               {[](L& l, T& t) { l.fz.GiftReplaceTransaction(t, RequireStoreValue(l)); }},
               {[](L& l, T& t) {
                 l.fzWeb.GiftReplace(t.ACCOUNT, kOneAccount, t.ACCOUNT_2ND, "", t.CLERK, t.RECEIPT,
                                     t.REGISTER, kKeyed, t);
               }},
               {[](L& l, T& t) {
                 // The first card's CV and track come before the second card's pair, in the same
                 // order as the two accounts.
                 RequireStore(l).GiftCardReplace(t, t.RECEIPT, t.CLERK, t.ACCOUNT, t.ACCOUNT_2ND,
                                                 t.CV, t.TRACK, t.CVV_2ND, t.TRACK_2ND);
               }}},
    TGiftRoute{ttGiftCombine, "GiftCombineTransaction",
               {[](L& l, T& t) { l.fz.GiftCombineTransaction(t, RequireStoreValue(l)); }},
               {[](L& l, T& t) {
                 // The arguments and their order are those of the replace, on this link and on the
                 // store's: the operation's name alone tells the two apart, so a copied entry that
                 // keeps the wrong name would still compile.
                 l.fzWeb.GiftCombine(t.ACCOUNT, kOneAccount, t.ACCOUNT_2ND, "", t.CLERK, t.RECEIPT,
                                     t.REGISTER, kKeyed, t);
               }},
               {[](L& l, T& t) {
                 RequireStore(l).GiftCardCombine(t, t.RECEIPT, t.CLERK, t.ACCOUNT, t.ACCOUNT_2ND,
                                                 t.CV, t.TRACK, t.CVV_2ND, t.TRACK_2ND);
               }}},
    TGiftRoute{ttGiftMultiIssue, "GiftMultiIssueWithValueTransaction",
               {[](L& l, T& t) {
                 l.fz.GiftMultiIssueWithValueTransaction(t, RequireStoreValue(l));
               }},
               {[](L& l, T& t) {
                 l.fzWeb.GiftQVMultiIssue(t.ACCOUNT, t.GIFTMULTIRANGE, t.GIFTGROUPCOUNT,
                                          t.GIFTACCOUNTCOUNT, t.GIFTMULTIVALUE, t.RECEIPT, t.CLERK,
                                          t.REGISTER, kKeyed, t);
               }},
               {[](L& l, T& t) {
                 // The one store operation here that is given the "M" mark. The record's account
                 // is not among its texts, only the range, the two counts and the value.
                 RequireStore(l).GiftCardMultiIssue(t, t.RECEIPT, t.CLERK, kKeyed, t.GIFTMULTIRANGE,
                                                    t.GIFTGROUPCOUNT, t.GIFTACCOUNTCOUNT,
                                                    t.GIFTMULTIVALUE);
               }}},
    TGiftRoute{ttGiftBatchClose, "GiftBatchCloseoutTransaction",
               {[](L& l, T& t) { l.fz.GiftBatchCloseoutTransaction(t, RequireStoreValue(l)); }},
               {nullptr, "Batch Closeout not support for gift card web processing"},
               {nullptr, "Gift Batch Closeout transaction not supported by Concord EFSNet"}},
    TGiftRoute{ttQVVoid, "GiftQVVoidTransaction",
               {[](L& l, T& t) { l.fz.GiftQVVoidTransaction(t, RequireStoreValue(l)); }},
               {[](L& l, T& t) {
                 // The item number takes the place that the amount has in the issue; on the store
                 // link it is the one text passed.
                 l.fzWeb.GiftVoid(t.ACCOUNT, t.ITEMNO, "", t.CLERK, t.RECEIPT, t.REGISTER, kKeyed,
                                  t);
               }},
               {[](L& l, T& t) { RequireStore(l).VoidTransaction(t, t.ITEMNO); }}},
};

}  // namespace

std::span<const TGiftRoute> GiftRoutes() { return kGiftRoutes; }

// Looks through the table in order and gives the first entry with the code: ttGiftVoid is found at
// the fifth, after four that do not match.
const TGiftRoute* FindGiftRoute(int code) {
  // By reference, so that the address given back is that of the table's entry and not of a copy
  // gone after the loop.
  for (const TGiftRoute& route : kGiftRoutes) {
    if (route.code == code) return &route;
  }
  // A code that is no gift type ends here, so the caller has to test the result before using it.
  return nullptr;
}

}  // namespace quorlen
