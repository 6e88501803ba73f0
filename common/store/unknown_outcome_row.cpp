#include "common/store/unknown_outcome_row.h"

#include "common/base/text_helpers.h"

namespace quorlen {

namespace {

using V = TQVTransactionValues;


// The columns only a host's answer fills: none of them is known.
constexpr std::string V::*kAnswerColumns[] = {
    &V::APPROVALCODE,         &V::AUTHCHAR,             &V::AUTHORIZATIONNO,      &V::AUTHTRANSID,
    &V::AVSRESULT,            &V::CVVRESULT,            &V::ITEMNO,               &V::BATCHNO,
    &V::BATCHAMT,             &V::DATE_TIME,            &V::HOSTTRANSID,          &V::REVERSALNO,
    &V::DEBIT_ACCOUNTTYPE,    &V::DEBIT_REFERENCENO,    &V::DEBIT_TRACENO,        &V::GIFT_BALANCEAMT,
    &V::GIFT_PREVBALANCEAMT,  &V::SETTLE_BATCHCNT,      &V::SETTLE_CCPURCHASECNT, &V::SETTLE_CCPURCHASEAMT,
    &V::SETTLE_CCRETURNCNT,   &V::SETTLE_CCRETURNAMT,   &V::SETTLE_DBPURCHASECNT, &V::SETTLE_DBPURCHASEAMT,
    &V::SETTLE_DBRETURNCNT,   &V::SETTLE_DBRETURNAMT,   &V::QVID,
};

}  // namespace

TQVTransactionValues UnknownOutcomeRow(TQVTransactionValues request, const std::string& reason) {
  for (std::string V::*column : kAnswerColumns) (request.*column).clear();
  request.RESULTCODE = kOutcomeUnknownCode;
  request.DESCRIPTION = std::string(kOutcomeUnknownText) + (reason.empty() ? "" : " - " + reason);
  if (request.DESCRIPTION.size() > kUnknownOutcomeDescriptionWidth) {
    request.DESCRIPTION.resize(kUnknownOutcomeDescriptionWidth);
  }
  return request;
}

bool IsUnknownOutcome(const std::string& resultCode) { return resultCode == kOutcomeUnknownCode; }

TStoreOutcome StoreUnknownOutcome(TQVDatabase& database, const TQVTransactionValues& request,
                                  const std::string& reason, const TQVRowWriter& writer, TQVRowSpool& spool,
                                  std::string* storedId) {
  return StoreHostOutcome(database, UnknownOutcomeRow(request, reason), writer, spool, storedId);
}

std::string ReportUnknownOutcome(const std::string& operation, const TQVTransactionValues& row,
                                 const std::string& reason, const std::string& eventSource) {
  const std::string account = row.ACCOUNTX.empty() ? MaskAccount(row.ACCOUNT) : row.ACCOUNTX;
  const std::string text = operation + ": " + kOutcomeUnknownText + " - " + reason + " (" + account + " - " +
                           row.AMT + " - type " + row.TRANTYPE + ")";
  AuditHostOutcome(operation, text, eventSource, TEventType::Warning);
  return text;
}

}  // namespace quorlen
