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
#include <vector>

#include "server/loop/stop_ways.h"

namespace quorlen {

inline constexpr const char* kRestartedAfterVariable = "QUORLEN_RESTARTED_AFTER";

// The entry the ending server adds to the restart program's environment.
std::string RestartedAfterEntry(TStopRoute route);

// A server the owner had stopped ("St&op Quorlen Server") before a restart
// starts again stopped: a Stop stays a stop until the owner's Start. Only
// read beside a restart's entry.
inline constexpr const char* kRestartStoppedVariable = "QUORLEN_RESTART_STOPPED";
// The entries of a restart: why, and (`stoppedByOwner`) that it starts stopped.
std::vector<std::string> RestartEntries(TStopRoute route, bool stoppedByOwner);
// Whether this server was restarted to start stopped.
bool RestartedStopped();
// The trace line of a server that starts stopped so.
inline constexpr const char* kRestartedStoppedLine =
    "Quorlen Server stays stopped, as the window's Stop left the server that ran before, until the log's Start "
    "Quorlen Server";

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
