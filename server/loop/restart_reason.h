#pragma once
// Why a server starts again. A server that ends to start again (the
// processor change, the key change) hands the restart program one entry of
// its environment naming the stop way that ended it; the restart program
// passes its environment on to the server it starts, which traces why it
// started and takes the entry out of its own environment, so that no program
// it starts (nor the next restart) inherits it. It names a row of the stop
// table and nothing else: no secret, and nothing left on disk when the
// restart fails.
#include <string>

#include "server/loop/stop_ways.h"

namespace quorlen {

inline constexpr const char* kRestartedAfterVariable = "QUORLEN_RESTARTED_AFTER";

// The entry the ending server adds to the restart program's environment.
std::string RestartedAfterEntry(TStopRoute route);

// The restart row a value names; null for anything else (outside bytes: a
// variable anyone may set).
const TStopWay* RestartWayOf(const char* value);

// Reads the entry and removes it from the environment. At the start, before
// any other thread runs.
void TakeRestartReason();
// The restart that started this server; null when it was not one.
const TStopWay* RestartedAfter();
// The trace line saying why the server started; empty when it was not a restart.
std::string RestartedAfterLine();

}  // namespace quorlen
