/*
 * Moves requests in at the back of a deque and out at its front, under one mutex.
 */
#include "server/intake/ip_request_queue.h"

#include <utility>

namespace quorlen {

void TIPRequestQueue::Add(TRequestPtr request) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    requests_.push_back(std::move(request));
  }
  // The lock is already released here, so the callback may itself call Count or Pop without
  // deadlocking.
  if (added_) added_();
}

std::size_t TIPRequestQueue::Count() const {
  std::lock_guard<std::mutex> lock(lock_);
  return requests_.size();
}

bool TIPRequestQueue::Pop(TRequestPtr& request) {
  std::lock_guard<std::mutex> lock(lock_);
  if (requests_.empty()) return false;
  request = std::move(requests_.front());
  requests_.pop_front();
  return true;
}

}  // namespace quorlen
