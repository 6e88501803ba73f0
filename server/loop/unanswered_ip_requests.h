#pragma once
// IP requests whose client never got its answer. A client that left before
// its request's turn is not served at all: processing it would make a charge
// the point-of-sale software does not know about and will likely send again.
// A client gone by the time its answer is written is told nothing, so the
// answered transactions are what the operator must reconcile. Both are traced
// and audited, each transaction named by its masked account and amount (and,
// once answered, its result).
#include <string>
#include <vector>

#include "server/core/qv_tran.h"
#include "server/intake/request.h"

namespace quorlen {

// `transactions`: the request as read, not processed (empty when it could not
// be read: the entry then names the client alone).
void ReportAbandonedIPRequest(const TRequest& request, const std::vector<TQVTran>& transactions);

// A request the server gave up before its turn (its stop, or the limit of a
// client's wait), `why` as the trace says it ("closed by the server's stop");
// `answered`: its transactions as they were answered not sent. Traced only:
// each answered transaction has its audit entry as every answer has.
void ReportNotTakenIPRequest(const TRequest& request, const std::string& why, const std::vector<TQVTran>& answered);

// `answered`: the request's transactions with their results.
void ReportUndeliveredAnswer(const TRequest& request, const std::vector<TQVTran>& answered);

}  // namespace quorlen
