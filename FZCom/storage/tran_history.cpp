#include "FZCom/storage/tran_history.h"

#include "KDRCom/support/videre_binding.h"
#include "common/store/row_spool.h"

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
      [](const std::string& encrypted, std::string& plain) {
        plain = CFZUtil().FZDecryptString(encrypted);
        return !plain.empty();
      },
      TQVMissingCounter::SkipOne,
  };
  return writer;
}

namespace {

constexpr const char* kFennickComFolder = "C:\\FZ";
constexpr const char* kEventSource = "FennickCom";

TQVRowSpool FennickComSpool() { return TQVRowSpool(SpoolFolderOf(kFennickComFolder), FennickComRowWriter()); }

}  // namespace

bool CFZTranHistory::AddRecord(CFZTranData record) {
  TQVRowSpool spool = FennickComSpool();
  if (StoreHostOutcome(database_, record, FennickComRowWriter(), spool) == TStoreOutcome::StoredLater) {
    (void)ReportStoredLater("CFZTranHistory::AddRecord", record, kEventSource);
  }
  return true;
}

void CFZTranHistory::FlushSpool() {
  try {
    TQVRowSpool spool = FennickComSpool();
    if (spool.Empty()) return;
    CFZDatabase database;
    spool.Flush(database);
  } catch (const std::exception&) {
    // The rows stay spooled for the next transaction.
  }
}

std::string CFZTranHistory::FormatSignedAmount(const std::string& amount) {
  if (amount.empty()) return amount;
  const std::string digits = amount.substr(0, amount.size() - 1);
  return amount.back() == '-' ? "-" + digits : digits;
}

}  // namespace quorlen
