#include "server/processing/due_reversal_runner.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "common/system/transact_log.h"

namespace quorlen {

TDueReversalRunner::TDueReversalRunner(TPass pass, TDueReversalTiming timing)
    : pass_(std::move(pass)), timing_(timing), thread_([this] { Run(); }) {}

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

void TDueReversalRunner::Run() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  bool passed = false;
  bool missed = false;
  bool followUp = false;
  Clock::time_point lastPass;
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || started_; });
    if (stopping_) return;
    // The first pass at once; then the idle pass, or sooner a nudge once the
    // gap after the last pass is over.
    Clock::time_point due = Clock::now();
    if (passed) {
      due = lastPass + timing_.idle;
      const bool linkDown = missed && !answered_;
      if (nudged_ || followUp) due = std::min(due, lastPass + (linkDown ? timing_.afterMiss : timing_.afterPass));
    }
    if (Clock::now() < due) {
      // Woken early by a nudge or the end: the due moment is worked out again.
      wake_.wait_until(lock, due);
      continue;
    }
    const bool fromNudge = nudged_;
    nudged_ = false;
    answered_ = false;
    lock.unlock();
    bool reached = true;
    try {
      reached = pass_(stopping_);
    } catch (const std::exception& e) {
      TransactLog(true, 0, std::string("ERROR: ReverseDueCalls- ") + e.what());
    }
    lock.lock();
    ++passes_;
    passed = true;
    lastPass = Clock::now();
    missed = !reached;
    // A nudge comes before the call that may bring the link up (a link
    // server still starting, a request about to go): when its pass found the
    // link down, one more goes once the wait after the miss is over, after
    // that call has had its chance.
    followUp = missed && fromNudge;
  }
}

}  // namespace quorlen
