#pragma once
// Both link servers' mark of a journalled call as begun: what runs on the
// link thread just before the request's first byte may go to the host
// (CMsgAgent::SetBeforeFirstByte). Until it has run, a program that ends
// leaves an entry that says its request never went: answered "not sent" and
// never reversed.
#include <functional>

#include "common/store/call_journal.h"

namespace quorlen {

// The hook for the call of `inFlight` in `journal` (none without a call
// journalled). It owns what it reads: the call's caller may stop waiting
// before it runs. False from it (the mark not on disk) keeps the request
// from going.
std::function<bool()> MarkBeforeFirstByte(TCallJournal& journal, const TCallInFlight* inFlight);

}  // namespace quorlen
