#include "KDRCom/com/unknown_row_keeps.h"

#include <algorithm>

namespace quorlen {

namespace {

using A = TKeptAmount;

// The width of the host's receipt field, as the server sends receipts.
constexpr std::size_t kReceiptWidth = 16;
constexpr std::size_t kClerkIdWidth = 4;

// In the order of the method list of IRetail. DBReversal sends nothing; its
// row says so. A partial reversal keeps a row only of a pre-authorisation's
// (its type 0); a sale's reversal keeps none of its own.
constexpr TUnknownRowKeeps kUnknownRowKeeps[] = {
    // Method                 NoRow  Amount            Amt2   Card   Clerk  Receipt
    {"CCPurchaseReq",         false, A::Request,       false, true,  true,  true},
    {"BalanceReq",            false, A::None,          false, false, true,  false},
    {"CCReturnReq",           false, A::Request,       false, true,  true,  true},
    {"CCForceReq",            false, A::Request,       false, true,  true,  true},
    {"CCVoidReq",             false, A::Request,       false, true,  true,  true},
    {"CCAdjustmentReq",       false, A::Request,       false, true,  true,  true},
    {"SingleItemReviewReq",   false, A::None,          false, false, true,  false},
    {"ThruItemReviewReq",     false, A::None,          false, false, true,  false},
    {"LastItemReviewReq",     false, A::None,          false, false, true,  false},
    {"ForceBalReq",           false, A::None,          false, false, true,  false},
    {"ClearHostReq",          false, A::None,          false, false, true,  false},
    {"TotalsReviewReq",       false, A::None,          false, false, true,  false},
    {"CHVerificationReq",     false, A::Request,       false, false, true,  true},
    {"DBPurchase",            false, A::Request,       false, true,  true,  true},
    {"DBReturn",              false, A::Request,       false, true,  true,  true},
    {"DBReversal",            true,  A::None,          false, false, false, false},
    {"CCParReversalReq",      false, A::Request,       false, true,  true,  true},
    {"CCPreAuthReq",          false, A::Request,       false, true,  true,  true},
    {"CCPreAuthCompletion",   false, A::Request,       false, true,  true,  true},
    {"ECheckVerification",    false, A::CheckAmount,   true,  false, true,  true},
    {"ECheckVoid",            false, A::CheckAmount,   true,  false, true,  true},
    {"ECheckOverride",        false, A::CheckAmount,   true,  false, true,  true},
    {"ECheckDeposit",         false, A::None,          false, false, true,  true},
};

// The receipt as the host gets it: without blanks, at most its field's width.
std::string HostReceiptOf(const std::string& text) {
  std::string receipt;
  std::copy_if(text.begin(), text.end(), std::back_inserter(receipt), [](char c) { return c != ' '; });
  return receipt.substr(0, kReceiptWidth);
}

}  // namespace

std::span<const TUnknownRowKeeps> UnknownRowKeepsTable() { return kUnknownRowKeeps; }

const TUnknownRowKeeps* UnknownRowKeepsOf(std::string_view method) {
  for (const TUnknownRowKeeps& row : kUnknownRowKeeps) {
    if (method == row.Method) return &row;
  }
  return nullptr;
}

void KeepRequestValues(const TUnknownRowKeeps* keeps, const std::string& requestAmount, CTranData& row) {
  if (keeps == nullptr) {
    row.AMT = requestAmount;
    return;
  }
  // What an answer built from nothing gives of its own beside the request's
  // (a debit answer's second amount) is no value of the request.
  switch (keeps->Amount) {
    case A::Request: row.AMT = requestAmount; break;
    case A::CheckAmount: break;  // the request row holds the check amount in cents
    case A::None: row.AMT.clear(); break;
  }
  if (!keeps->Amount2) row.AMT2.clear();
  if (keeps->Clerk && row.CLERK.empty()) {
    const std::string& clerk = row.CLERK_RAW;
    row.CLERK = clerk.size() > kClerkIdWidth ? clerk.substr(clerk.size() - kClerkIdWidth) : clerk;
  }
  if (keeps->Receipt && row.RECEIPTNO.empty()) row.RECEIPTNO = HostReceiptOf(row.RECEIPTNO_RAW);
}

}  // namespace quorlen
