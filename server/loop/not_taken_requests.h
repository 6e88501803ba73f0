#pragma once
// A TCP request the server will not answer: its client is never left to find
// that out from a closed connection. The listener gives such a request up
// (the server stops, or it waited as long as a client is kept waiting) and,
// unless the request loop took it first, answers it not sent in its own form,
// one answer per line, so that the point of sale may send it again as it is;
// nothing of it went to a host.
#include <chrono>
#include <string>

#include "server/intake/request.h"

namespace quorlen {

enum class TNotTakenWhy { Stop, WaitLimit };

// What the trace says happened: "closed by the server's stop", or "closed
// after 180 s, never taken".
std::string NotTakenText(TNotTakenWhy why, std::chrono::seconds waited);

// Gives `request` up and answers it not sent, traced as `why`; false when the
// loop took it first (its answer is the loop's). Any thread.
bool AnswerNotTaken(TRequest& request, TNotTakenWhy why, std::chrono::seconds waited);

}  // namespace quorlen
