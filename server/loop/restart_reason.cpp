/*
 * Hands the reason for a restart from the ending server to the next through the environment. The
 * ending side builds the entries; the starting side calls TakeRestartReason, which stores the
 * reason in two globals and clears the variables. The getters read only those globals, so before
 * that call they answer as if there had been no restart.
 */
#include "server/loop/restart_reason.h"

#include <cstdlib>
#include <cstring>

namespace quorlen {

namespace {

bool IsRestart(const TStopWay& way) {
  return way.route == TStopRoute::Restart || way.route == TStopRoute::ProcessorRestart;
}

const TStopWay* g_restartedAfter = nullptr;
bool g_restartedStopped = false;

}  // namespace

std::string RestartedAfterEntry(TStopRoute route) {
  for (const TStopWay& way : kStopWays) {
    if (way.route == route && IsRestart(way)) return std::string(kRestartedAfterVariable) + "=" + way.name;
  }
  return {};
}

const TStopWay* RestartWayOf(const char* value) {
  if (value == nullptr) return nullptr;
  for (const TStopWay& way : kStopWays) {
    if (IsRestart(way) && std::strcmp(value, way.name) == 0) return &way;
  }
  return nullptr;
}

std::vector<std::string> RestartEntries(TStopRoute route, bool stoppedByOwner) {
  std::vector<std::string> entries = {RestartedAfterEntry(route)};
  if (stoppedByOwner) entries.push_back(std::string(kRestartStoppedVariable) + "=1");
  return entries;
}

void TakeRestartReason() {
  // The result points into kStopWays, so clearing the variables does not affect it. A second call
  // would find them gone and reset both globals.
  g_restartedAfter = RestartWayOf(std::getenv(kRestartedAfterVariable));
  const char* stopped = std::getenv(kRestartStoppedVariable);
  // Only the exact text "1" beside a recognised restart counts; a stray variable alone is ignored.
  g_restartedStopped = g_restartedAfter != nullptr && stopped != nullptr && std::strcmp(stopped, "1") == 0;
  ::unsetenv(kRestartedAfterVariable);
  ::unsetenv(kRestartStoppedVariable);
}

bool RestartedStopped() { return g_restartedStopped; }

const TStopWay* RestartedAfter() { return g_restartedAfter; }

std::string RestartedAfterLine() {
  if (g_restartedAfter == nullptr) return {};
  return std::string("Quorlen Server started again: ") + g_restartedAfter->name +
         " ended the server that ran before";
}

}  // namespace quorlen
