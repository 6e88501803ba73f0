#pragma once
// The stored-value responses, one class per answer layout. Each is made with
// the record type, the record name, the answer and the three user parameters,
// and fills the history record of the transaction for the requests it
// answers; anything else does not compile. The date and time are the PC's
// when the answer is read.
#include <concepts>
#include <string>

#include "FZCom/messages/response.h"
#include "FZCom/messages/stored_value_requests.h"

namespace quorlen {

template <TFZAnswer Answer, class... Requests>
class TSVResponse : public TFZResponseOf<Answer> {
 public:
  using TFZResponseOf<Answer>::TFZResponseOf;

  // The record the history writer stores (a copy of it): the account of an
  // account replacement or combination is the new one; a batch close-out has
  // no account.
  template <class Request>
  requires(std::same_as<Request, Requests> || ...) CFZTranData& GetTransactionRecord(const Request& request) {
    if constexpr (std::same_as<Request, CSVBatchCloseOutReq>) {
      return this->FillHistoryRecord(request, nullptr);
    } else if constexpr (requires { request.GetNewAccountNo(); }) {
      return this->FillHistoryRecord(request, &request.GetNewAccountNo());
    } else {
      return this->FillHistoryRecord(request, &request.GetAccountNo());
    }
  }
};

using CSVIssuanceResp = TSVResponse<TFZAnswer::SVIssuance, CSVIssuanceReq, CSVMercRetIssuanceReq>;
using CSVActivationResp = TSVResponse<TFZAnswer::SVActivation, CSVActivationReq>;
using CSVRedemptionResp = TSVResponse<TFZAnswer::SVRedemption, CSVRedemptionReq>;
using CSVTranVoidResp = TSVResponse<TFZAnswer::SVTranVoid, CSVTranVoidReq>;
using CSVAccountReplaceResp = TSVResponse<TFZAnswer::SVAccountReplace, CSVAccountReplaceReq, CSVAccountCombinationReq>;
using CSVBatchCloseOutResp = TSVResponse<TFZAnswer::SVBatchCloseOut, CSVBatchCloseOutReq>;
using CSVAdjustmentResp = TSVResponse<TFZAnswer::SVAdjustment, CSVAdjustmentReq>;
using CSVMultIssuanceValueResp = TSVResponse<TFZAnswer::SVMultIssuanceValue, CSVMultIssuanceValueReq>;
using CSVBalInquiryResp = TSVResponse<TFZAnswer::SVBalInquiry, CSVBalInquiryReq>;

}  // namespace quorlen
