/*
 * Writes the log lines for IP requests that were not served or whose answer did not arrive, one
 * line per transaction. Each public function builds the opening words from the client's address,
 * and a shared helper appends the transaction's details, traces the line and, unless told not to,
 * audits the same text. The request and its transactions are only read here.
 */
#include "server/loop/unanswered_ip_requests.h"

#include "common/com/outcome_words.h"
#include "common/system/sys_event_log.h"
#include "common/base/text_helpers.h"
#include "common/system/transact_log.h"

namespace quorlen {

namespace {

// "(masked account - amount - result)", leaving out what the transaction
// does not have.
std::string Details(const TQVTran& tran, bool withResult) {
  std::vector<std::string> parts;
  if (!tran.ACCOUNT.empty()) parts.push_back(MaskAccountMiddle(tran.ACCOUNT));
  if (!tran.AMOUNT.empty()) parts.push_back(tran.AMOUNT);
  if (withResult) {
    std::string result = tran.RESULT_DESCRIPTION;
    // The approval code joins the description as one part, so "APPROVED" with code "012345" reads
    // "APPROVED 012345"; a code on an unsuccessful result is left out.
    if (tran.RESULT_SUCCESS && !tran.RESULT_APPROVALCODE.empty()) result += " " + tran.RESULT_APPROVALCODE;
    if (!result.empty()) parts.push_back(result);
  }
  if (parts.empty()) return {};
  std::string text = " (";
  // The separator goes before each part but the first: with no account, "12.50" and "APPROVED"
  // give " (12.50 - APPROVED)".
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : " - ") + parts[i];
  return text + ")";
}

void Report(const TRequest& request, const std::string& head, const std::vector<TQVTran>& transactions,
            bool withResult, bool audited = true) {
  const auto one = [&](const TQVTran& tran) {
    const std::string text = head + Details(tran, withResult);
    TransactLog(true, 0, text);
    // Without an audit log the line is still traced.
    if (TSysEventLog* audit = audited ? SysEventLog() : nullptr) {
      audit->LogTransactionEvent("", tran.GetTranTypeName(), text, request.GetClientAddress(), tran.TRANSACTIONTYPE);
    }
  };
  // An empty list still gets one line: a blank transaction has no details, so the head stands
  // alone.
  if (transactions.empty()) one(TQVTran());
  for (const TQVTran& tran : transactions) one(tran);
}

}  // namespace

void ReportAbandonedIPRequest(const TRequest& request, const std::vector<TQVTran>& transactions) {
  Report(request,
         "IP request from " + request.GetClientAddress() +
             " not processed: the client closed the connection before its turn",
         transactions, false);
}

void ReportNotTakenIPRequest(const TRequest& request, const std::string& why, const std::vector<TQVTran>& answered) {
  // Reads the delivery state as it is now, so the answer must have been tried before this call.
  const std::string told = request.AnswerDelivered() ? std::string("answered ") + kNotSentNote
                                                     : std::string("its answer (") + kNotSentNote + ") not delivered";
  Report(request, "IP request from " + request.GetClientAddress() + " not processed: " + why + "; " + told, answered,
         false, false);
}

void ReportUndeliveredAnswer(const TRequest& request, const std::vector<TQVTran>& answered) {
  Report(request, "Answer not delivered to " + request.GetClientAddress(), answered, true);
}

}  // namespace quorlen
