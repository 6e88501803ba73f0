#pragma once
// The answers to the credit-card requests: CCTranResp for the purchase,
// return, force, completion, void, adjustment and pre-authorisation, and
// CCReversalResp for the partial reversal. Each is built from the
// transaction's description, the host's answer and the caller's three texts,
// and fills the transaction's row from its values and a copy of the request.
#include <string>
#include <string_view>

#include "KDRCom/messages/credit_requests.h"
#include "KDRCom/messages/response.h"

namespace quorlen {

class CCTranResp : public CResponse {
 public:
  CCTranResp(const std::string& description, std::string_view answer, const std::string& userText1,
             const std::string& userText2, const std::string& userText3);

  void UnPackMessage(std::string_view answer);

  using CResponse::GetAcqRefData;
  using CResponse::GetActionCode;
  using CResponse::GetAmount;
  using CResponse::GetBatchAmt;
  using CResponse::GetBatchNo;
  using CResponse::GetDate;
  using CResponse::GetItemNo;
  using CResponse::GetTime;
  const std::string& GetAVSResult() { return WithoutCommas(TAnswerField::AvsResult); }
  const std::string& GetCVV2Result() { return WithoutCommas(TAnswerField::Cvv2Result); }
  const std::string& GetReversalNo() { return WithoutCommas(TAnswerField::ReversalNo); }
  // "0" when the host sent no second amount.
  const std::string& GetAmount2();

  void UnPackAcqRefData();
  const std::string& GetTransactionId();
  const std::string& GetAuthCharIndicator();

  CTranData& GetTransactionRecord(CCPurTranReq request);
  CTranData& GetTransactionRecord(CCRetTranReq request);
  CTranData& GetTransactionRecord(CCForceTranReq request);
  CTranData& GetTransactionRecord(CCPreAuthCompletionTranReq request);
  CTranData& GetTransactionRecord(CCVoidTranReq request);
  CTranData& GetTransactionRecord(CCAdjTranReq request);
  CTranData& GetTransactionRecord(CCPreAuthTranReq request);

 private:
  struct TRowRule;
  template <typename Request>
  CTranData& CreditRecord(Request& request, const TRowRule& rule);
};

class CCReversalResp : public CResponse {
 public:
  CCReversalResp(const std::string& description, std::string_view answer, const std::string& userText1,
                 const std::string& userText2, const std::string& userText3);

  void UnPackMessage(std::string_view answer);

  using CResponse::GetAcqRefData;
  using CResponse::GetActionCode;
  using CResponse::GetAmount;
  using CResponse::GetDate;
  using CResponse::GetTime;
  // Empty when the host sent none.
  const std::string& GetAmount2() { return WithoutCommas(TAnswerField::Amount2); }

  void UnPackAcqRefData();
  const std::string& GetTransactionId();
  const std::string& GetAuthCharIndicator();

  // The answer carries no batch: the row's batch number is the current batch
  // (GetCurrentBatchAmtAndNoFromFiles).
  CTranData& GetTransactionRecord(CCParRevTranReq request);
};

}  // namespace quorlen
