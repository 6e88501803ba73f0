#include "server/loop/restart_reason.h"

#include <cstdlib>
#include <cstring>

namespace quorlen {

namespace {

bool IsRestart(const TStopWay& way) {
  return way.route == TStopRoute::Restart || way.route == TStopRoute::ProcessorRestart;
}

const TStopWay* g_restartedAfter = nullptr;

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

void TakeRestartReason() {
  g_restartedAfter = RestartWayOf(std::getenv(kRestartedAfterVariable));
  ::unsetenv(kRestartedAfterVariable);
}

const TStopWay* RestartedAfter() { return g_restartedAfter; }

std::string RestartedAfterLine() {
  if (g_restartedAfter == nullptr) return {};
  return std::string("Quorlen Server started again: ") + g_restartedAfter->name +
         " ended the server that ran before";
}

}  // namespace quorlen
