#include "server/processors/base/requests_first.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace quorlen {

namespace {

struct TRequestsInHand {
  std::mutex mutex;
  std::condition_variable done;
  int count = 0;
};

TRequestsInHand& InHand() {
  static TRequestsInHand inHand;
  return inHand;
}

// A stop is seen within this while the pass waits.
constexpr std::chrono::milliseconds kStopLook{50};

}  // namespace

TRequestInHand::TRequestInHand() {
  TRequestsInHand& inHand = InHand();
  std::lock_guard lock(inHand.mutex);
  ++inHand.count;
}

TRequestInHand::~TRequestInHand() { Release(); }

void TRequestInHand::Release() {
  if (!std::exchange(held_, false)) return;
  TRequestsInHand& inHand = InHand();
  {
    std::lock_guard lock(inHand.mutex);
    --inHand.count;
  }
  inHand.done.notify_all();
}

bool AnyRequestInHand() {
  TRequestsInHand& inHand = InHand();
  std::lock_guard lock(inHand.mutex);
  return inHand.count > 0;
}

bool GiveWayToRequests(const std::atomic<bool>* stopping) {
  TRequestsInHand& inHand = InHand();
  std::unique_lock lock(inHand.mutex);
  for (;;) {
    if (stopping != nullptr && stopping->load()) return false;
    if (inHand.count == 0) return true;
    inHand.done.wait_for(lock, kStopLook);
  }
}

}  // namespace quorlen
