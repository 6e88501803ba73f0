#pragma once
// Watching a local server process end: it runs while it holds its server
// lock, and it ends its idle delay after the last object is released.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/local_server/socket_paths.h"
#include "platform/named_lock.h"

namespace quorlen::testing {

inline bool LocalServerRunning(const std::string& serverName) {
  return TNamedLock::IsHeld(LocalServerLockName(serverName));
}

// Polls until the server has ended; false when it still runs after `limit`.
inline bool WaitForLocalServerEnd(const std::string& serverName, std::chrono::milliseconds limit) {
  const auto deadline = MonotonicNow() + limit;
  while (LocalServerRunning(serverName)) {
    if (MonotonicNow() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Releases the last object (`release`) and expects the server to end about
// the idle delay `delay` after it. The server starts its delay when it
// handles the release, which may be before `release` returns here, so the
// delay is measured from before the release is sent: never later than the
// server's own start of it.
template <typename Release>
void ExpectLocalServerEndAfterLastRelease(const std::string& serverName, Release&& release,
                                          std::chrono::milliseconds delay) {
  const auto releasing = MonotonicNow();
  release();
  // It ends, however busy the machine: the wait's bound is only there so
  // that a server that never ends fails the test.
  ASSERT_TRUE(WaitForLocalServerEnd(serverName, delay + std::chrono::seconds(60)));
  EXPECT_GE(MonotonicNow() - releasing, delay);
}

}  // namespace quorlen::testing
