#include "server/processing/due_reversal_runner.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "common/system/transact_log.h"
#include "server/processing/due_reversal_watch.h"

namespace quorlen {

namespace {

using TRunnerClock = std::chrono::steady_clock;

// Without a descriptor to be woken by (none could be made), the runner
// looks for a nudge this often.
constexpr std::chrono::milliseconds kRunnerWakeLooks{100};

// poll's time-out until `until`, rounded up: a wait never ends before it.
int RunnerTimeOut(std::optional<TRunnerClock::time_point> until) {
  if (!until) return -1;
  const auto left = *until - TRunnerClock::now();
  if (left <= TRunnerClock::duration::zero()) return 0;
  return static_cast<int>(std::min<long long>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), INT_MAX));
}

}  // namespace

TDueReversalRunner::TDueReversalRunner(TPass pass, TDueReversalTiming timing, TNextTry nextTry, TWatch watch,
                                       const std::string& watchedFile)
    : pass_(std::move(pass)),
      timing_(timing),
      nextTry_(std::move(nextTry)),
      watch_(std::move(watch)),
      watched_(watch_ && !watchedFile.empty() ? std::make_unique<TWatchedFile>(watchedFile) : nullptr),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      thread_([this] { Run(); }) {}

TDueReversalRunner::~TDueReversalRunner() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  Wake();
  thread_.join();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void TDueReversalRunner::Wake() {
  if (wakeFd_ < 0) return;
  const std::uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
}

bool TDueReversalRunner::Sleep(std::unique_lock<std::mutex>& lock, std::optional<TRunnerClock::time_point> until,
                               bool changes) {
  int timeOut = RunnerTimeOut(until);
  if (wakeFd_ < 0) {
    const int look = static_cast<int>(kRunnerWakeLooks.count());
    timeOut = timeOut < 0 ? look : std::min(timeOut, look);
  }
  pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {changes && watched_ != nullptr ? watched_->Fd() : -1, POLLIN, 0}};
  lock.unlock();
  const int ready = ::poll(fds, 2, timeOut);
  if ((fds[0].revents & POLLIN) != 0) {
    std::uint64_t count = 0;
    (void)!::read(wakeFd_, &count, sizeof count);
  }
  lock.lock();
  return ready > 0 && fds[1].revents != 0;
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
  if (moves) Wake();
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
  if (moves) Wake();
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
  using Clock = TRunnerClock;
  std::unique_lock lock(mutex_);
  bool passed = false;
  int missesInARow = 0;
  Clock::time_point lastPass;
  std::optional<Clock::time_point> nextTry;
  // The watch looks from the start (what came while the server was down)
  // and after each change told, until a look finds the file unchanged since
  // the one before: that look has read what the change brought.
  bool looking = true;
  bool changedSinceLook = true;
  Clock::time_point nextLook = Clock::now() + timing_.watch;
  for (;;) {
    if (stopping_) return;
    if (!started_) {
      (void)Sleep(lock, std::nullopt, false);
      continue;
    }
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
      // Woken early by a nudge, a change or the end: the due moment is
      // worked out again.
      if (watch_ && looking && Clock::now() >= nextLook) {
        if (watched_ != nullptr && watched_->Changed()) changedSinceLook = true;
        lock.unlock();
        bool asked = false;
        try {
          asked = watch_();
        } catch (const std::exception& e) {
          TransactLog(true, 0, std::string("ERROR: ReverseDueCalls- ") + e.what());
        }
        lock.lock();
        if (asked) nudged_ = true;
        if (!changedSinceLook && watched_ != nullptr && watched_->Complete()) looking = false;
        changedSinceLook = false;
        nextLook = Clock::now() + timing_.watch;
        continue;
      }
      const bool watching = watch_ && looking;
      if (Sleep(lock, watching ? std::min(due, nextLook) : due, watch_ && !looking) && watched_->Changed()) {
        looking = true;
        changedSinceLook = true;
        nextLook = Clock::now() + timing_.watch;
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
