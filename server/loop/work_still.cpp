/*
 * Keeps one shared callback under a mutex that stays held while the callback runs: replacing it
 * waits for a running ask, and the callback must call neither function here.
 */
#include "server/loop/work_still.h"

#include <mutex>
#include <utility>

namespace quorlen {

namespace {

std::mutex& SourceLock() {
  static std::mutex lock;
  return lock;
}

std::function<bool()>& Source() {
  static std::function<bool()> source;
  return source;
}

}  // namespace

void SetWorkStillSource(std::function<bool()> still) {
  const std::lock_guard lock(SourceLock());
  Source() = std::move(still);
}

bool WorkStandsStill() {
  const std::lock_guard lock(SourceLock());
  return !Source() || Source()();
}

}  // namespace quorlen
