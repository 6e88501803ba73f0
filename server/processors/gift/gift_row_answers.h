#pragma once
// The answer a gift request line gets from the row its call stored, when the
// server stopped before it could answer (the stored outcome answered at the
// next start): as the link that stored the row answers from it. FennickCom
// stores the gift host's four-digit response codes; the web link stores the
// web interface's codes as they came ("45", "0").
#include "common/store/qv_transaction_insert.h"
#include "server/core/qv_tran.h"

namespace quorlen {

// Sets the result fields of `tran` from a gift row that is not of unknown
// outcome: its code, the description the link gives it, and an approval's
// balance.
void GiftAnswerFromRow(const TQVTransactionValues& row, TQVTran& tran);

}  // namespace quorlen
