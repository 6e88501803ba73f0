// The first processor's calls that KdrCom journals (those that may move
// money), and the row the server keeps of one KdrCom ended in the middle of
// when KdrCom's own entry of it cannot be read (lost_link_calls.h).
#include <string>

#include "common/base/text_helpers.h"
#include "common/cards/cc_util.h"
#include "common/store/unknown_outcome_row.h"
#include "server/processors/base/lost_link_calls.h"
#include "server/processors/first/twl_transactions.h"

namespace quorlen {

namespace {

struct TMoneyCall {
  const char* Method;
  const char* TypeCode;          // the row's type
  const char* OverrideTypeCode;  // the row's type when sent as an override
  bool SentPositive;             // the amount goes without its sign
  bool TakenBackWhenLost;        // a sale the link reverses when its outcome is unknown
  bool Refunds;                  // a return, which keeps the sale it refunds
};

// As KdrCom keeps them: the same methods journal their calls there.
constexpr TMoneyCall kMoneyCalls[] = {
    {"CCPurchaseReq", "1", "2", false, true, false},
    {"CCReturnReq", "4", "5", true, false, true},
    {"CCForceReq", "3", "3", false, false, false},
    {"CCPreAuthCompletion", "12", "12", false, false, false},
    {"CCVoidReq", "6", "6", false, false, false},
    {"CCPreAuthReqReq", "7", "7", false, false, false},
    {"CCAdjustmentReq", "9", "9", false, false, false},
    {"DBPurchase", "100", "102", false, false, false},
    {"DBReturn", "101", "103", false, false, false},
};

const TMoneyCall* MoneyCallOf(const std::string& method) {
  for (const TMoneyCall& call : kMoneyCalls) {
    if (method == call.Method) return &call;
  }
  return nullptr;
}

std::string RowFlag(bool value) { return value ? "T" : "F"; }

}  // namespace

bool TTWLRetailTransactions::MovesMoney(const std::string& method) { return MoneyCallOf(method) != nullptr; }

TQVTransactionValues TTWLRetailTransactions::LostCallRow(const TQVTran& tran, const std::string& method,
                                                         bool isOverride) const {
  const TMoneyCall* call = MoneyCallOf(method);
  TQVTransactionValues row;
  if (call == nullptr) return row;
  row.QVPROCESSOR = "1";
  row.TRANTYPE = isOverride ? call->OverrideTypeCode : call->TypeCode;
  row.ACCOUNT = tran.ACCOUNT;
  // A debit request carries its card in the swipe alone: the row and its
  // audit entry name it as KdrCom's own row does.
  if (row.ACCOUNT.empty() && !tran.TRACK.empty()) {
    TCCUtil card;
    if (card.ParseSwipe(tran.TRACK)) row.ACCOUNT = card.Account;
  }
  row.ACCOUNTX = MaskAccount(row.ACCOUNT);
  row.ACCOUNTENTRY = tran.KEYED ? "K" : "S";
  row.EXPYYMM = tran.EXPIRATION;
  row.AMT = std::to_string(Cents(tran.AMOUNT, call->SentPositive));
  row.MERCHANTID = tran.MERCHANTID;
  row.BANKID = tran.BANKID;
  row.MERCHANTTYPE = tran.MARKETTYPE;
  row.CLERK = ClerkId(tran.CLERK);
  row.CLERK_RAW = tran.CLERK;
  row.RECEIPTNO = HostReceipt(tran.RECEIPT);
  row.RECEIPTNO_RAW = tran.RECEIPT;
  row.REGISTER_RAW = tran.REGISTER;
  row.RECURRING = RowFlag(tran.RECURRING);
  row.PURCHASECARD = RowFlag(tran.PURCHASECARD);
  row.CONTACTLESS = RowFlag(tran.CONTACTLESS);
  // A return by reference counts against its sale whatever its outcome.
  if (call->Refunds) row.ORIGHOSTTRANSID = FRefundedSale;
  // Journalled as KdrCom journals it: the sale's reversal type, only where
  // the link takes such sales back (never over the modem).
  if (call->TakenBackWhenLost && ReversesTimedOutSales()) {
    row.REVERSALNO = HostZip(tran).empty() && tran.ADDRESS.empty() ? "1" : "2";
  }
  return row;
}

}  // namespace quorlen
