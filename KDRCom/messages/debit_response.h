#pragma once
// CDBTranResp: the answer to a PIN-debit purchase or return. Its values are
// returned as the host sent them, commas included (only the verbiage that
// reaches the row loses its commas), and it guards nothing: a failure reaches
// the calling method, which reports it.
#include <string>
#include <string_view>

#include "KDRCom/messages/debit_requests.h"
#include "KDRCom/messages/response.h"

namespace quorlen {

class CDBTranResp : public CResponse {
 public:
  // `typeName`: "DB Purchase", "DB Purchase Override", "DB Return" or "DB Return Override".
  CDBTranResp(const std::string& typeName, std::string_view answer, const std::string& userText1,
              const std::string& userText2, const std::string& userText3);
  void UnPackMessage(std::string_view answer);

  const std::string& GetBatchNo() { return Value(TAnswerField::BatchNo); }
  const std::string& GetItemNo() { return Value(TAnswerField::ItemNo); }
  const std::string& GetBatchAmt() { return Value(TAnswerField::BatchAmt); }
  const std::string& GetDate() { return Value(TAnswerField::Date); }
  const std::string& GetTime() { return Value(TAnswerField::Time); }
  const std::string& GetAmount() { return Value(TAnswerField::Amount); }
  const std::string& GetAccountType() { return Value(TAnswerField::AccountType); }
  const std::string& GetReferenceNo() { return Value(TAnswerField::ReferenceNo); }
  const std::string& GetTraceNo() { return Value(TAnswerField::TraceNo); }
  const std::string& GetActionCode() { return Value(TAnswerField::ActionCode); }

  CTranData& GetTransactionRecord(CDBPurTranReq request);
  CTranData& GetTransactionRecord(CDBRetTranReq request);

 private:
  CTranData& DebitRecord(CDBReqBase& request);
};

}  // namespace quorlen
