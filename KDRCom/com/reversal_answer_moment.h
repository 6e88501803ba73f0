#pragma once
// The moment the link's reader took in the host's answer to the last
// reversal (CCParReversalReq) this process served, kept for the server to
// take right after the call (IGeneral's GetReversalAnswerMoment): a late
// approval of the sale is weighed against when the reversal's answer came
// here, not against when the server's call returned, a few milliseconds
// later. Each reversal's call forgets the moment of the one before as it
// begins, so a call that got no answer (or went over a line that tells no
// moment, the modem) leaves none, and a moment is taken once.
#include <chrono>
#include <optional>
#include <string>

namespace quorlen {

// A reversal's call begins: the moment of any earlier one goes.
void ForgetReversalAnswerMoment();
// The reversal's call was answered; its answer came `came` (nothing where
// the line does not tell).
void KeepReversalAnswerMoment(std::optional<std::chrono::steady_clock::time_point> came);
// The moment kept, as the call hands it over (microseconds of the monotonic
// clock, reversal_notes.h's TMoment), taken; empty where none is kept.
std::string TakeReversalAnswerMoment();

}  // namespace quorlen
