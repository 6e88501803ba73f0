#pragma once
// The lines of a request the server held when it stopped whose outcome was
// stored but not yet answered: the stop came while a link server still waited
// for the host (it stored the outcome after), or between the row's commit and
// the answer's write. Each call carries its request line into its journal
// entry and its row (call_journal.h), so the row of each such line is known
// and its answer is built again from it, as the line's format answers it.
#include <chrono>
#include <functional>

#include "server/intake/request_file.h"

namespace quorlen {

// How long the start waits for a line whose call a link server still has in
// flight (the host's answer, the receive time-out, the row's store).
inline constexpr std::chrono::seconds kLineInFlightWait{45};

// Answers the lines of `held` after those its journal answered, in order, from
// their stored rows, until a line whose outcome is nowhere: each answer entry
// goes after held.journal and is counted in held.answered, and once every line
// is answered held.answer holds the whole answer. A line whose call a link
// server's journal still holds is waited for, at most `inFlightWait`. A row
// is the line's by the identity its call carried and answers it as the row's
// link answers (a gift row as FennickCom or the web link does, a row of
// unknown outcome saying so); a row that names another amount still answers,
// the difference traced and audited as a warning. Each line answered is
// traced. The number of lines answered.
//
// Once a line of the request is answered, a line with no stored outcome for
// which `neverWent` holds (nothing of it can have reached a host: the stop
// came in the middle of an earlier line's call) is answered not sent
// (not_sent_lines.h), as a stop between lines answers it, so that the point
// of sale gets one answer per line and may send it again. A request none of
// whose lines went is no such request: it is taken again whole
// (unbegun_requests.h). `notSent` (when given) counts the lines so answered.
int AnswerStoredLines(THeldRequest& held, std::chrono::milliseconds inFlightWait = kLineInFlightWait,
                      const std::function<bool(int index)>& neverWent = {}, int* notSent = nullptr);

}  // namespace quorlen
