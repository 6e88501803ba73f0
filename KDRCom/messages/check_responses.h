#pragma once
// The answers to check transactions: CCHTranResp for the check verification,
// in the host's usual layout, and ECheckTranResp for the four e-check
// requests, whose answer is a plain text after a 16-character header from
// which a status code and a result text are taken. The e-check answer logs
// its failures under the check verification's names and keeps the commas of
// its values.
#include <string>
#include <string_view>

#include "KDRCom/messages/check_request.h"
#include "KDRCom/messages/echeck_requests.h"
#include "KDRCom/messages/response.h"

namespace quorlen {

class CCHTranResp : public CResponse {
 public:
  CCHTranResp(std::string_view answer, const std::string& userText1, const std::string& userText2,
              const std::string& userText3);
  void UnPackMessage(std::string_view answer);
  using CResponse::GetActionCode;
  using CResponse::GetAmount;
  using CResponse::GetDate;
  using CResponse::GetTime;
  CTranData& GetTransactionRecord(CCHVerTranReq request);
};

class ECheckTranResp : public CResponse {
 public:
  // `kind`: "eCheck Verify", "eCheck Void", "eCheck Override" or "eCheck Deposit".
  ECheckTranResp(const std::string& kind, std::string_view answer, const std::string& userText1,
                 const std::string& userText2, const std::string& userText3);
  // An answer shorter than its header, or a bare "AUTH NUM" or "NO ACH", is
  // logged as a failure and leaves the status code and result text empty.
  void UnPackMessage(std::string_view answer);
  const std::string& GetAnswerText() { return Value(TAnswerField::AnswerText); }
  // "0" for an answer of a known kind, "1" for any other.
  const std::string& GetStatusCode() { return Value(TAnswerField::StatusCode); }
  // The number after "AUTH NUM" or the text after "NO ACH"; empty otherwise.
  const std::string& GetAppCode() { return Value(TAnswerField::ResultText); }

  // No row carries the MICR line, the check number or the identification.
  CTranData& GetTransactionRecord(ECheckVerTranReq request);
  CTranData& GetTransactionRecord(ECheckVoidTranReq request);
  CTranData& GetTransactionRecord(ECheckOverrideTranReq request);
  CTranData& GetTransactionRecord(ECheckDepositTranReq request);

 private:
  template <typename Request>
  CTranData& ECheckRecord(const Request& request, bool withState);
};

}  // namespace quorlen
