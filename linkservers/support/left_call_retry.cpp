#include "linkservers/support/left_call_retry.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace quorlen {

TLeftCallRetry::TLeftCallRetry(TCallJournal& journal, std::function<void()> retry)
    : journal_(journal), retry_(std::move(retry)) {
  thread_ = std::thread([this] { Run(); });
  journal_.OnLeft([this] {
    // Taken under the lock, so the wake cannot fall between the thread's
    // look at the journal and its wait.
    { std::lock_guard lock(mutex_); }
    wake_.notify_all();
  });
}

TLeftCallRetry::~TLeftCallRetry() {
  journal_.OnLeft({});
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

int TLeftCallRetry::Tries() const {
  std::lock_guard lock(mutex_);
  return tries_;
}

void TLeftCallRetry::Run() {
  std::unique_lock lock(mutex_);
  std::chrono::milliseconds pause = kFirstPause;
  for (;;) {
    if (!journal_.HasLeft()) pause = kFirstPause;
    wake_.wait(lock, [this] { return stopping_ || journal_.HasLeft(); });
    // The call that left the entry has just failed to store it: the next
    // try comes after a pause, as each try after it.
    if (wake_.wait_for(lock, pause, [this] { return stopping_; })) return;
    lock.unlock();
    try {
      retry_();
    } catch (const std::exception&) {
      // The flush logs its own failures; the entry waits for the next try.
    }
    lock.lock();
    ++tries_;
    pause = std::min(pause * 2, kLongestPause);
  }
}

}  // namespace quorlen
