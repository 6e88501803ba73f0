#pragma once
// The stored-value requests, one class per transaction code. Each takes the
// arguments of its row of the class table (request_tables.h) in order:
// the reconciliation id and amount, register, batch number, batch reference
// number, sales person number, input type (a number), account number,
// registration data and purchase amount, then its own. The redemption takes
// its tip mark (a flag) ahead of them; the void stops before the purchase
// amount and the batch close-out after the sales person number.
#include <string>

#include "FZCom/messages/request.h"

namespace quorlen {

// Account replacement and combination: the response records the new account.
template <TFZClass Class>
class TSVNewAccountReq : public TFZRequestOf<CSVRequest, Class> {
 public:
  using TFZRequestOf<CSVRequest, Class>::TFZRequestOf;
  const std::string& GetNewAccountNo() const { return this->Text(TFZField::NewAccNo); }
};

// Then the seventeen demographic texts (prefix name to privacy).
using CSVIssuanceReq = TFZRequestOf<CSVRequest, TFZClass::SVIssuance>;
// Then the demographic texts; preference count, type and preference.
using CSVActivationReq = TFZRequestOf<CSVRequest, TFZClass::SVActivation>;
// The tip mark first; then redemption options 1 and 2 (the interface passes them empty).
using CSVRedemptionReq = TFZRequestOf<CSVRequest, TFZClass::SVRedemption>;
using CSVBalInquiryReq = TFZRequestOf<CSVRequest, TFZClass::SVBalInquiry>;
// Without the purchase amount; then previous batch number, batch reference number and transaction id.
using CSVTranVoidReq = TFZRequestOf<CSVRequest, TFZClass::SVTranVoid>;
// As the issuance.
using CSVMercRetIssuanceReq = TFZRequestOf<CSVRequest, TFZClass::SVMercRetIssuance>;
// Then the demographic texts; multiple range, count, number of accounts, account number, input type.
using CSVMultIssuanceReq = TFZRequestOf<CSVRequest, TFZClass::SVMultIssuance>;
// Then the new account's input type and number.
using CSVAccountReplaceReq = TSVNewAccountReq<TFZClass::SVAccountReplace>;
using CSVAccountCombinationReq = TSVNewAccountReq<TFZClass::SVAccountCombination>;
// The first six; then totals accepted and rejected, summary count, and the
// packet type, count and total amount lists.
using CSVBatchCloseOutReq = TFZRequestOf<CSVRequest, TFZClass::SVBatchCloseOut>;
// Then the adjusted amount and the adjustment method.
using CSVAdjustmentReq = TFZRequestOf<CSVRequest, TFZClass::SVAdjustment>;
// Then the four cross-reference texts.
using CSVTipRedemptionReq = TFZRequestOf<CSVRequest, TFZClass::SVTipRedemption>;
// Then the demographic texts; multiple range, count, number of accounts, and
// the value, account number and input type lists.
using CSVMultIssuanceValueReq = TFZRequestOf<CSVRequest, TFZClass::SVMultIssuanceValue>;

}  // namespace quorlen
