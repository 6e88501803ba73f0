#pragma once
// The loyalty responses, one class per answer layout. Each is made with the
// record type, the record name, the answer and the three user parameters, and
// builds the line of the record file for the requests it answers; anything
// else does not compile. The date and time are the answer's.
#include <concepts>
#include <string>

#include "FZCom/messages/loyalty_requests.h"
#include "FZCom/messages/response.h"

namespace quorlen {

template <TFZAnswer Answer, class... Requests>
class TLoyResponse : public TFZResponseOf<Answer> {
  static constexpr bool kVoid = Answer == TFZAnswer::LoyTranVoid;

 public:
  using TFZResponseOf<Answer>::TFZResponseOf;

  const std::string& GetSixthField() const { return this->Value(TFZAnswerField::SixthField); }
  // The void keeps the result group's fourth field as its own void amount,
  // which its line shows as the amount.
  const std::string& GetVoidAmount() const requires(kVoid) { return this->Value(TFZAnswerField::VoidAmount); }

  // The line, CR LF included, emptied and built anew on each call. A batch
  // close records the input type 0 and no account. Raises EQuorlenError when
  // the account cannot be encrypted.
  template <class Request>
  requires(std::same_as<Request, Requests> || ...) const std::string& GetTransactionRecord(const Request& request) {
    return this->BuildRecordLine(request, !std::same_as<Request, CLoyBatchCloseReq>,
                                 kVoid ? TFZAnswerField::VoidAmount : TFZAnswerField::Amount);
  }
};

using CLoyEnrollResp = TLoyResponse<TFZAnswer::LoyEnroll, CLoyEnrollReq>;
using CLoyPointAccResp = TLoyResponse<TFZAnswer::LoyPointAcc, CLoyPointAccReq, CLoyRetIssuanceReq>;
using CLoyRedemptionResp = TLoyResponse<TFZAnswer::LoyRedemption, CLoyRedemptionReq>;
using CLoyAdjustmentResp = TLoyResponse<TFZAnswer::LoyAdjustment, CLoyAdjustmentReq>;
using CLoyBalEnquiryResp = TLoyResponse<TFZAnswer::LoyBalEnquiry, CLoyBalEnquiryReq>;
using CLoyTranVoidResp = TLoyResponse<TFZAnswer::LoyTranVoid, CLoyTranVoidReq>;
using CLoyAccReplacementResp = TLoyResponse<TFZAnswer::LoyAccReplacement, CLoyAccReplacementReq, CLoyAccCombinationReq>;
using CLoyBatchCloseResp = TLoyResponse<TFZAnswer::LoyBatchClose, CLoyBatchCloseReq>;

}  // namespace quorlen
