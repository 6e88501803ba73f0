#pragma once
// The IP requests waiting for the main thread, oldest first. The listener's
// connection threads add, the main thread counts and pops; each operation is
// one locked step.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "server/intake/request.h"

namespace quorlen {

class TIPRequestQueue {
 public:
  TIPRequestQueue() = default;
  TIPRequestQueue(const TIPRequestQueue&) = delete;
  TIPRequestQueue& operator=(const TIPRequestQueue&) = delete;

  // Called after each Add, on the adding thread, outside the lock. Set
  // before any thread adds.
  void SetAdded(std::function<void()> added) { added_ = std::move(added); }

  void Add(TRequestPtr request);
  std::size_t Count() const;
  // False (and `request` untouched) when the queue is empty.
  bool Pop(TRequestPtr& request);

 private:
  mutable std::mutex lock_;
  std::deque<TRequestPtr> requests_;
  std::function<void()> added_;
};

}  // namespace quorlen
