#include "FZCom/storage/tran_history.h"

#include "KDRCom/support/videre_binding.h"

namespace quorlen {

const TQVRowWriter& FennickComRowWriter() {
  static const TQVRowWriter writer{
      {{"QVPROCESSOR", "3"}, {"QVVERSION", "6.0"}, {"QVRECORDVERSION", "1"}, {"ACCOUNTTYPE", "GFT"}},
      {"TRANTYPE",
       "ACCOUNTENTRY",
       "ACCOUNT",
       "EXPYYMM",
       "DESCRIPTION",
       "ITEMNO",
       "BATCHNO",
       "BATCHAMT",
       "DATE_TIME",
       "RESULTCODE",
       "APPROVALCODE",
       "AMT",
       "AMT2",
       "RECEIPTNO",
       "CHECK_CUSTOMERID",
       "CHECK_STATECODE",
       "CLERK",
       "AUTHCHAR",
       "AUTHTRANSID",
       "AVSRESULT",
       "CVVRESULT",
       "CLERK_RAW",
       "RECEIPTNO_RAW",
       "REGISTER_RAW",
       "POSENTRYMODE",
       "MARKETDATA",
       "MERCHANTTYPE",
       "MERCHANTID",
       "BANKID",
       "ACQUIRERREFDATA",
       "REVERSALNO",
       "ACCOUNTX",
       "DATE_TIME_LOCAL",
       "SETTLE_BATCHCNT",
       "SETTLE_CCPURCHASECNT",
       "SETTLE_CCPURCHASEAMT",
       "SETTLE_CCRETURNCNT",
       "SETTLE_CCRETURNAMT",
       "SETTLE_DBPURCHASECNT",
       "SETTLE_DBPURCHASEAMT",
       "SETTLE_DBRETURNCNT",
       "SETTLE_DBRETURNAMT",
       "DEBIT_ACCOUNTTYPE",
       "DEBIT_REFERENCENO",
       "DEBIT_TRACENO",
       "GIFT_BALANCEAMT",
       "GIFT_PREVBALANCEAMT",
       "HOSTTRANSID"},
      [](const std::string& plain, std::string& encrypted) { return CFZUtil().FZEncryptString(plain, encrypted); },
      TQVMissingCounter::SkipOne,
  };
  return writer;
}

bool CFZTranHistory::AddRecord(CFZTranData record) {
  return database_.InsertTransaction(record, FennickComRowWriter());
}

std::string CFZTranHistory::FormatSignedAmount(const std::string& amount) {
  if (amount.empty()) return amount;
  const std::string digits = amount.substr(0, amount.size() - 1);
  return amount.back() == '-' ? "-" + digits : digits;
}

}  // namespace quorlen
