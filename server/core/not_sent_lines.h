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

// What the answer of a TCP request says when the server let it wait as long
// as a client is kept waiting and never took it (a long call ahead of it).
inline constexpr const char* kNotTakenInTime = "Server busy: not taken in time";

// The record's result as such a line is answered: declined, "not sent".
void SetStoppedBeforeSent(TQVTran& tran);
// The same, with `why` before the note.
void SetNotSent(TQVTran& tran, const char* why);

}  // namespace quorlen
