#pragma once
// The answers to the batch balance and the administrative requests. Each is
// built from the host's answer and the caller's three texts (the item review
// also from its kind text) and fills the transaction's row from its values
// and the request's clerk. Their status block is the action code, the date,
// the time and the verbiage.
#include <string>
#include <string_view>

#include "KDRCom/messages/batch_requests.h"
#include "KDRCom/messages/response.h"

namespace quorlen {

// The accessors of the three answers that carry the batch totals.
class CBatchTotalsResp : public CResponse {
 public:
  using CResponse::GetActionCode;
  using CResponse::GetBatchAmt;
  using CResponse::GetBatchCount;
  using CResponse::GetBatchNo;
  using CResponse::GetCCPurchaseAmt;
  using CResponse::GetCCPurchaseCount;
  using CResponse::GetCCReturnAmt;
  using CResponse::GetCCReturnCount;
  using CResponse::GetDate;
  using CResponse::GetDBPurchaseAmt;
  using CResponse::GetDBPurchaseCount;
  using CResponse::GetDBReturnAmt;
  using CResponse::GetDBReturnCount;
  using CResponse::GetTime;

 protected:
  CBatchTotalsResp() = default;
};

class CBalTranResp : public CBatchTotalsResp {
 public:
  CBalTranResp(std::string_view answer, const std::string& userText1, const std::string& userText2,
               const std::string& userText3);
  void UnPackMessage(std::string_view answer);
  const std::string& GetControlNo() { return WithoutCommas(TAnswerField::ControlNo); }
  // Only the clerk of the request reaches the row: the totals stored are the host's.
  CTranData& GetTransactionRecord(CBalTranReq request);
};

class CAdmForBalResp : public CBatchTotalsResp {
 public:
  CAdmForBalResp(std::string_view answer, const std::string& userText1, const std::string& userText2,
                 const std::string& userText3);
  void UnPackMessage(std::string_view answer);
  CTranData& GetTransactionRecord(CAdminTranReq request);
};

// Nothing after the status block is read.
class CAdmClrHostResp : public CResponse {
 public:
  CAdmClrHostResp(std::string_view answer, const std::string& userText1, const std::string& userText2,
                  const std::string& userText3);
  void UnPackMessage(std::string_view answer);
  using CResponse::GetActionCode;
  using CResponse::GetDate;
  using CResponse::GetTime;
  CTranData& GetTransactionRecord(CAdminTranReq request);
};

class CAdmItemRevResp : public CResponse {
 public:
  // `kind`: "Single Item Review", "Thru Item Review" or "Last Item Review".
  CAdmItemRevResp(const std::string& kind, std::string_view answer, const std::string& userText1,
                  const std::string& userText2, const std::string& userText3);
  void UnPackMessage(std::string_view answer);
  using CResponse::GetActionCode;
  using CResponse::GetBatchAmt;
  using CResponse::GetBatchCount;
  using CResponse::GetBatchNo;
  using CResponse::GetDate;
  using CResponse::GetTime;
  CTranData& GetTransactionRecord(CAdminTranReq request);
};

class CAdmTotalRevResp : public CBatchTotalsResp {
 public:
  CAdmTotalRevResp(std::string_view answer, const std::string& userText1, const std::string& userText2,
                   const std::string& userText3);
  void UnPackMessage(std::string_view answer);
  CTranData& GetTransactionRecord(CAdminTranReq request);
};

}  // namespace quorlen
