#include "KDRCom/messages/credit_responses.h"

#include "KDRCom/storage/batch_items.h"
#include "KDRCom/storage/transaction_row.h"
#include "common/base/text_helpers.h"

namespace quorlen {

namespace {

using namespace answer_steps;
using F = TAnswerField;
using V = TQVTransactionValues;

constexpr const char* kCredit = "CCTranResp";
constexpr const char* kReversal = "CCReversalResp";

// leading | verbiage | batch | item | batch amount | yymmdd hhmmss action code | AVS | approval | amount |
// second amount | acquirer data | reversal number | (one more FS) CVV2 result
constexpr TAnswerStep kCreditSteps[] = {
    Field(F::Leading, 20), Field(F::Verbiage, 64), Field(F::BatchNo, 4),    Field(F::ItemNo, 4),
    Field(F::BatchAmt, 14), Part(F::Date, 6),      Part(F::Time, 6),        Field(F::ActionCode, 3),
    Field(F::AvsResult, 2), Field(F::ApprovalCode, 6), Field(F::Amount, 14), Field(F::Amount2, 14),
    Field(F::AcqRefData, 98), Field(F::ReversalNo, 11), SkipFs(),          Part(F::Cvv2Result, 1),
};
// What a credit approval needs, and why. The amount is the row's AMT, which
// every total, report and look-up reads. The batch and item numbers are the
// point of sale's item number and what a void or an adjustment later names the
// sale by. A pre-authorisation holds funds outside the batch, and "0NC"
// approves without capturing into it: neither has batch or item numbers. The
// approval code may be empty (a return, a void or a force often has none): the
// server reads an empty one as "000000". The batch amount, the second amount,
// the AVS and CVV2 results and the acquirer data may all be empty.
constexpr TApprovalNeed kCreditApproval[] = {
    {"CC Pre-Auth", kNeedsAmount, kNeedsAmount},
    {nullptr, kNeedsAmountBatchItem, kNeedsAmount},
};
// The status block is the sixth field.
constexpr TAnswerLayout kCreditLayout{kCredit, {kCreditSteps}, true, true, 5, kCreditApproval, true};

// leading | verbiage | yymmdd hhmmss action code | amount | second amount | acquirer data, FS and all
constexpr TAnswerStep kReversalSteps[] = {
    Field(F::Leading, 20), Field(F::Verbiage, 64), Part(F::Date, 6),         Part(F::Time, 6),
    Field(F::ActionCode, 3), Field(F::Amount, 14), Field(F::Amount2, 14),   Rest(F::AcqRefData, 98),
};
// A reversal's approval needs its new amount (the row's AMT, which the
// reports take from the sale it reduces); the second amount may be missing,
// and the answer has no batch data or approval code at all.
constexpr TApprovalNeed kReversalApproval[] = {{nullptr, kNeedsAmount, kNeedsAmount}};
// The status block is the third field.
constexpr TAnswerLayout kReversalLayout{kReversal, {kReversalSteps}, true, true, 2, kReversalApproval};

constexpr TAnswerColumn kCreditColumns[] = {
    {F::ItemNo, &V::ITEMNO},
    {F::BatchNo, &V::BATCHNO},
    {F::BatchAmt, &V::BATCHAMT, TColumnForm::Signed},
    {F::ApprovalCode, &V::APPROVALCODE},
    {F::Amount, &V::AMT, TColumnForm::Signed},
    {F::AvsResult, &V::AVSRESULT},
    {F::Cvv2Result, &V::CVVRESULT},
    {F::ReversalNo, &V::REVERSALNO},
};

constexpr TAnswerColumn kReversalColumns[] = {
    {F::ApprovalCode, &V::APPROVALCODE},
    {F::Amount, &V::AMT, TColumnForm::Signed},
    {F::Amount2, &V::AMT2, TColumnForm::Signed},
    {F::AcqRefData, &V::ACQUIRERREFDATA},
};

}  // namespace

// What a request class's row leaves out beyond the values its request does not
// publish (receipt, recurring and contactless flags, how the card was read;
// the void and the adjustment count as keyed).
struct CCTranResp::TRowRule {
  const char* Operation;
  bool Amount2;
  bool AcqRefData;
};

CCTranResp::CCTranResp(const std::string& description, std::string_view answer, const std::string& userText1,
                       const std::string& userText2, const std::string& userText3) {
  Receive(kCreditLayout, description, answer, userText1, userText2, userText3);
}

void CCTranResp::UnPackMessage(std::string_view answer) { UnPackAs(kCreditLayout, answer); }

const std::string& CCTranResp::GetAmount2() {
  RunGuarded("CCTranResp::GetAmount2", [&] {
    if (Value(F::Amount2).empty()) Value(F::Amount2).assign(1, '0');
  });
  return WithoutCommas(F::Amount2);
}

void CCTranResp::UnPackAcqRefData() { UnPackAcqRefDataAs(kCredit); }

const std::string& CCTranResp::GetTransactionId() {
  return AcqRefValueAs(kCredit, "GetTransactionId", F::TransactionId);
}

const std::string& CCTranResp::GetAuthCharIndicator() {
  return AcqRefValueAs(kCredit, "GetAuthCharIndicator", F::AuthChar);
}

template <typename Request>
CTranData& CCTranResp::CreditRecord(Request& request, const TRowRule& rule) {
  Guard(kCreditLayout, rule.Operation, [&] {
    CTranData& row = NewRow();
    if constexpr (requires { request.GetEntryMode(); }) {
      row.ACCOUNTENTRY = CDatabase::GetEntryModeCode(request.GetEntryMode());
    } else {
      row.ACCOUNTENTRY = CDatabase::GetEntryModeCode("Keyed");
    }
    FillAccountColumns(request, row);
    FillColumns(kCreditLayout, kStatusColumns);
    FillColumns(kCreditLayout, kCreditColumns);
    if (rule.Amount2) row.AMT2 = CDatabase::FormatSignedAmount(GetAmount2());
    if constexpr (requires { request.GetReceiptNo(); }) row.RECEIPTNO = request.GetReceiptNo();
    row.AUTHCHAR = GetAuthCharIndicator();
    row.AUTHTRANSID = GetTransactionId();
    FillRequestColumns(request, row);
    if (rule.AcqRefData) row.ACQUIRERREFDATA = GetAcqRefData();
    if constexpr (requires { request.GetOrigApprovalCode(); }) row.ORIGHOSTTRANSID = Trim(request.GetOrigApprovalCode());
    if constexpr (requires { request.GetRefundedSale(); }) row.ORIGHOSTTRANSID = request.GetRefundedSale();
    if constexpr (requires { request.GetRecurring(); }) row.RECURRING = request.GetRecurring();
    if constexpr (requires { request.GetContactless(); }) row.CONTACTLESS = request.GetContactless();
  });
  return Row();
}

CTranData& CCTranResp::GetTransactionRecord(CCPurTranReq request) {
  return CreditRecord(request, {"GetTransactionRecord(CCPurTranReq oCCPurTrReq)", true, true});
}

CTranData& CCTranResp::GetTransactionRecord(CCRetTranReq request) {
  return CreditRecord(request, {"GetTransactionRecord(CCRetTranReq oCCRetTrReq)", true, true});
}

CTranData& CCTranResp::GetTransactionRecord(CCForceTranReq request) {
  return CreditRecord(request, {"GetTransactionRecord(CCForceTranReq oCCForTrReq)", true, true});
}

CTranData& CCTranResp::GetTransactionRecord(CCPreAuthCompletionTranReq request) {
  return CreditRecord(request,
                      {"GetTransactionRecord(CCPreAuthCompletionTranReq oCCPreAuthCompletionTrReq)", true, false});
}

namespace {

// Whole cents of an amount text, without its sign and leading zeros.
std::string CentsDigits(const std::string& text) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

}  // namespace

CTranData& CCTranResp::GetTransactionRecord(CCVoidTranReq request) {
  CTranData& row = CreditRecord(request, {"GetTransactionRecord(CCVoidTranReq oCCVoidTrReq)", true, true});
  // The void of an item the store brought down with a partial reversal: the
  // host may answer with the amount it booked the item at, but it takes back
  // what the item holds now, the amount the void asked; the row holds that.
  try {
    const std::string asked = CentsDigits(request.GetAmount());
    const std::optional<std::string> booked = ReducedItemBooking(request.GetItemNo(), asked);
    if (booked && asked != "0" && CentsDigits(*booked) == CentsDigits(row.AMT)) {
      row.AMT = (Trim(row.AMT).rfind('-', 0) == 0 ? "-" : "") + asked;
    }
  } catch (const std::exception&) {
    // The store could not be read: the row keeps the host's amount.
  }
  return row;
}

CTranData& CCTranResp::GetTransactionRecord(CCAdjTranReq request) {
  return CreditRecord(request, {"GetTransactionRecord(CCAdjTranReq oCCAdjTrReq)", true, true});
}

CTranData& CCTranResp::GetTransactionRecord(CCPreAuthTranReq request) {
  return CreditRecord(request, {"GetTransactionRecord(CCPreAuthTranReq oCCPreAuthTranReq)", false, true});
}

CCReversalResp::CCReversalResp(const std::string& description, std::string_view answer, const std::string& userText1,
                               const std::string& userText2, const std::string& userText3) {
  Receive(kReversalLayout, description, answer, userText1, userText2, userText3);
}

void CCReversalResp::UnPackMessage(std::string_view answer) { UnPackAs(kReversalLayout, answer); }

void CCReversalResp::UnPackAcqRefData() { UnPackAcqRefDataAs(kReversal); }

const std::string& CCReversalResp::GetTransactionId() {
  return AcqRefValueAs(kReversal, "GetTransactionId", F::TransactionId);
}

const std::string& CCReversalResp::GetAuthCharIndicator() {
  return AcqRefValueAs(kReversal, "GetAuthCharIndicator", F::AuthChar);
}

CTranData& CCReversalResp::GetTransactionRecord(CCParRevTranReq request) {
  Guard(kReversalLayout, "GetTransactionRecord(CCParRevTranReq oCCParRevTranReq)", [&] {
    std::string batchNo;
    std::string batchAmt;
    GetCurrentBatchAmtAndNoFromFiles(batchNo, batchAmt);
    CTranData& row = NewRow();
    row.ACCOUNTENTRY = CDatabase::GetEntryModeCode(request.GetEntryMode());
    FillAccountColumns(request, row);
    FillColumns(kReversalLayout, kStatusColumns);
    FillColumns(kReversalLayout, kReversalColumns);
    row.BATCHNO = batchNo;
    row.AUTHCHAR = GetAuthCharIndicator();
    row.AUTHTRANSID = GetTransactionId();
    FillRequestColumns(request, row);
    row.RECURRING = request.GetRecurring();
  });
  return Row();
}

}  // namespace quorlen
