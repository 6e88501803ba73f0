#include "server/processors/base/requests_first.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <utility>

#include "platform/local_server/server_connection.h"

namespace quorlen {

namespace {

struct TRequestsInHand {
  std::mutex mutex;
  std::condition_variable done;
  // By link; any number beyond the known links counts as not known.
  std::array<int, kNoLink + 1> count{};
  // The passes' tries under way, by link.
  std::array<int, kNoLink + 1> tries{};
};

TRequestsInHand& InHand() {
  static TRequestsInHand inHand;
  return inHand;
}

std::size_t Slot(int link) {
  return link > kLinkNotKnownYet && link <= kNoLink ? static_cast<std::size_t>(link) : 0;
}

// A request not known yet holds every link; a known one its own.
bool Holds(const TRequestsInHand& inHand, int link) {
  if (link == kLinkNotKnownYet) return std::accumulate(inHand.count.begin(), inHand.count.end(), 0) > 0;
  return inHand.count[0] > 0 || inHand.count[Slot(link)] > 0;
}

// A stop is seen within this while the pass waits.
constexpr std::chrono::milliseconds kStopLook{50};
// Past any try's own bound (its calls end within five minutes): a request
// is never held for good by a try that hangs.
constexpr std::chrono::minutes kLongestPassTry{10};

// Waits, under the lock, while a request that holds `link` is in hand; false
// when `stopping` was set meanwhile.
bool GiveWayUnderLock(TRequestsInHand& inHand, std::unique_lock<std::mutex>& lock, int link,
                      const std::atomic<bool>* stopping) {
  for (;;) {
    if (stopping != nullptr && stopping->load()) return false;
    if (!Holds(inHand, link)) return true;
    inHand.done.wait_for(lock, kStopLook);
  }
}

}  // namespace

TRequestInHand::TRequestInHand(int link) : link_(link) {
  TRequestsInHand& inHand = InHand();
  std::lock_guard lock(inHand.mutex);
  ++inHand.count[Slot(link_)];
}

TRequestInHand::~TRequestInHand() { Release(); }

void TRequestInHand::SetLink(int link) {
  if (!held_) return;
  TRequestsInHand& inHand = InHand();
  {
    std::lock_guard lock(inHand.mutex);
    --inHand.count[Slot(link_)];
    link_ = link;
    ++inHand.count[Slot(link_)];
  }
  inHand.done.notify_all();
}

void TRequestInHand::Release() {
  if (!std::exchange(held_, false)) return;
  TRequestsInHand& inHand = InHand();
  {
    std::lock_guard lock(inHand.mutex);
    --inHand.count[Slot(link_)];
  }
  inHand.done.notify_all();
}

bool AnyRequestInHand(int link) {
  TRequestsInHand& inHand = InHand();
  std::lock_guard lock(inHand.mutex);
  return Holds(inHand, link);
}

bool GiveWayToRequests(int link, const std::atomic<bool>* stopping) {
  TRequestsInHand& inHand = InHand();
  std::unique_lock lock(inHand.mutex);
  return GiveWayUnderLock(inHand, lock, link, stopping);
}

TPassTry::TPassTry(int link, const std::atomic<bool>* stopping) : link_(link) {
  TRequestsInHand& inHand = InHand();
  std::unique_lock lock(inHand.mutex);
  // Looked at and marked in one step: no request comes between the two.
  begun_ = GiveWayUnderLock(inHand, lock, link_, stopping);
  if (begun_) ++inHand.tries[Slot(link_)];
}

TPassTry::~TPassTry() {
  if (!begun_) return;
  TRequestsInHand& inHand = InHand();
  {
    std::lock_guard lock(inHand.mutex);
    --inHand.tries[Slot(link_)];
  }
  inHand.done.notify_all();
}

void AwaitPassTry(int link) {
  TRequestsInHand& inHand = InHand();
  // The request loop's thread serves the window meanwhile, as during a call.
  (void)AwaitWithCallWait(
      [&](std::chrono::milliseconds step) {
        std::unique_lock lock(inHand.mutex);
        return inHand.done.wait_for(lock, step, [&] { return inHand.tries[Slot(link)] == 0; });
      },
      kLongestPassTry);
}

}  // namespace quorlen
