// The two records of a completed transaction that a response builds: the
// history record of a stored-value transaction and the record line of a
// loyalty one.
#include <string>

#include "FZCom/messages/response.h"
#include "FZCom/storage/settings_file.h"
#include "FZCom/storage/tran_history.h"
#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "linkservers/support/videre_binding.h"

namespace quorlen {

CFZTranData& CFZResponse::FillHistoryRecord(const CFZRequest& request, const std::string* account) {
  using enum TFZAnswerField;
  CFZTranData& record = *record_;
  record.Clear();
  record.MERCHANTID = FZIniFile().GetStoreNumber();
  record.BANKID = FZIniFile().GetClientId();
  record.TRANTYPE = CFZTranHistory::GetTranTypeCode(recordName_);
  if (account != nullptr) {
    record.ACCOUNTENTRY = CFZTranHistory::GetEntryModeCode(std::to_string(request.GetAccountEntryType()));
    record.ACCOUNT = *account;
    record.ACCOUNTX = tranFile_.XAccountNumber(record.ACCOUNT);
  }
  record.RESULTCODE = Value(ResponseCode);
  record.BATCHNO = request.GetBatchNo();
  record.ITEMNO = request.GetBatchRefNo();
  record.HOSTTRANSID = Value(HostTransId);
  // A void's row keeps what it voided, so no later void takes it back again.
  record.ORIGHOSTTRANSID = Trim(request.GetPrevTransId());
  record.DESCRIPTION = Value(Description);
  record.AMT = CFZTranHistory::FormatSignedAmount(Value(Amount));
  record.GIFT_PREVBALANCEAMT = CFZTranHistory::FormatSignedAmount(Value(PrevBalance));
  record.GIFT_BALANCEAMT = CFZTranHistory::FormatSignedAmount(Value(Balance));
  record.DATE_TIME = CFZTranHistory::FormatDateTime(Value(Date), Value(Time));
  std::string localDate;
  std::string localTime;
  CFZFiles::GetLocalDateTime(localDate, localTime);
  record.DATE_TIME_LOCAL = CFZTranHistory::FormatDateTime(localDate, localTime);
  record.REGISTER = request.GetRegister();
  record.CLERK = request.GetSalesPersonNo();
  recordLine_.clear();
  AppendUserDefinedParams();
  return record;
}

const std::string& CFZResponse::BuildRecordLine(const CFZRequest& request, bool withAccount, TFZAnswerField amount) {
  using enum TFZAnswerField;
  // The file is read back by the history converter: no card number in clear.
  std::string account;
  if (withAccount && !CFZUtil().FZEncryptString(request.GetAccountNo(), account)) {
    throw EQuorlenError("The card number of the transaction record cannot be encrypted");
  }
  recordLine_.clear();
  for (const std::string& column :
       {recordType_, recordName_, withAccount ? std::to_string(request.GetAccountEntryType()) : std::string("0"),
        Value(ResponseCode), request.GetBatchNo(), request.GetBatchRefNo(), Value(HostTransId), Value(Description),
        account, Value(SixthField), Value(amount), Value(PrevBalance), Value(Balance), Value(Date), Value(Time),
        request.GetRegister(), request.GetSalesPersonNo()}) {
    AppendColumn(column);
  }
  AppendUserDefinedParams();
  recordLine_ += "\r\n";
  return recordLine_;
}

}  // namespace quorlen
