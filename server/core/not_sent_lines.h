#pragma once
// A line of a request of many lines that never went to a host because the
// server stopped first: asked to stop while an earlier line was in hand, or
// killed in the middle of an earlier line's call. The point of sale still
// gets one answer per line, in its request's own form: such a line is
// answered not sent, in the words every form tells that by
// (outcome_words.h), so that it may send the line again as it is. Nothing
// is stored for it: no host saw it.
#include "server/core/qv_tran.h"

namespace quorlen {

// What the answer says before the note of its outcome.
inline constexpr const char* kStoppedBeforeSent = "Server stopped before sending";

// The record's result as such a line is answered: declined, "not sent".
void SetStoppedBeforeSent(TQVTran& tran);

}  // namespace quorlen
