#include "server/processing/due_reversal_runner.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "common/system/transact_log.h"

namespace quorlen {

TDueReversalRunner::TDueReversalRunner(TPass pass, TDueReversalTiming timing, TNextTry nextTry, TWatch watch)
    : pass_(std::move(pass)),
      timing_(timing),
      nextTry_(std::move(nextTry)),
      watch_(std::move(watch)),
      thread_([this] { Run(); }) {}

TDueReversalRunner::~TDueReversalRunner() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

// Only a nudge that moves the next pass wakes the runner: in a drain every
// request nudges, and a wake each would cost a switch of threads a request
// while the pass waits for its gap anyway.
void TDueReversalRunner::Nudge() {
  bool moves = false;
  {
    std::lock_guard lock(mutex_);
    moves = !started_ || !nudged_;
    started_ = true;
    nudged_ = true;
  }
  if (moves) wake_.notify_all();
}

void TDueReversalRunner::LinkAnswered() {
  bool moves = false;
  {
    std::lock_guard lock(mutex_);
    moves = !started_ || !nudged_ || !answered_;
    started_ = true;
    nudged_ = true;
    answered_ = true;
  }
  if (moves) wake_.notify_all();
}

int TDueReversalRunner::Passes() const {
  std::lock_guard lock(mutex_);
  return passes_;
}

std::chrono::milliseconds TDueReversalRunner::GapAfterMisses(int misses) const {
  std::chrono::milliseconds gap = timing_.afterMiss;
  for (int i = 1; i < misses && i < 32 && gap < timing_.idle; ++i) gap *= 2;
  return std::min(gap, timing_.idle);
}

void TDueReversalRunner::Run() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  bool passed = false;
  int missesInARow = 0;
  Clock::time_point lastPass;
  std::optional<Clock::time_point> nextTry;
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || started_; });
    if (stopping_) return;
    // The first pass at once; then the idle pass, or sooner a nudge once the
    // gap after the last pass is over. After a pass that met no host the
    // next comes on its own, a sale or not, after a gap that grows while the
    // host stays away; a nudge (the link may be up) or an answered call
    // brings it sooner. A row left waiting out its pause goes when the
    // pause ends, a request or not.
    Clock::time_point due = Clock::now();
    if (passed) {
      due = lastPass + timing_.idle;
      const bool linkDown = missesInARow > 0 && !answered_;
      if (linkDown) due = lastPass + GapAfterMisses(missesInARow);
      if (nextTry) due = std::min(due, std::max(*nextTry, lastPass + timing_.afterPass));
      if (nudged_) due = std::min(due, lastPass + (linkDown ? timing_.afterMiss : timing_.afterPass));
    }
    if (Clock::now() < due) {
      // Woken early by a nudge or the end: the due moment is worked out again.
      if (!watch_) {
        wake_.wait_until(lock, due);
        continue;
      }
      if (wake_.wait_until(lock, std::min(due, Clock::now() + timing_.watch)) == std::cv_status::timeout &&
          !stopping_ && Clock::now() < due) {
        lock.unlock();
        bool asked = false;
        try {
          asked = watch_();
        } catch (const std::exception& e) {
          TransactLog(true, 0, std::string("ERROR: ReverseDueCalls- ") + e.what());
        }
        lock.lock();
        if (asked) nudged_ = true;
      }
      continue;
    }
    nudged_ = false;
    answered_ = false;
    lock.unlock();
    bool reached = true;
    try {
      reached = pass_(stopping_);
    } catch (const std::exception& e) {
      TransactLog(true, 0, std::string("ERROR: ReverseDueCalls- ") + e.what());
    }
    std::optional<Clock::time_point> next;
    try {
      if (nextTry_) next = nextTry_();
    } catch (const std::exception& e) {
      TransactLog(true, 0, std::string("ERROR: ReverseDueCalls- ") + e.what());
    }
    lock.lock();
    nextTry = next;
    ++passes_;
    passed = true;
    lastPass = Clock::now();
    missesInARow = reached ? 0 : missesInARow + 1;
  }
}

}  // namespace quorlen
