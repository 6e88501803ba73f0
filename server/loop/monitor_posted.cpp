// The window's asks: posted from its thread, taken on the work thread once
// nothing is in hand.
#include "server/loop/monitor_core.h"

#include <exception>
#include <string>
#include <utility>

namespace quorlen {

void TMonitorCore::Post(TThreadMessage message, std::function<void()> run) {
  NoteThreadMessage(message);
  {
    const std::lock_guard lock(postedLock_);
    posted_.emplace_back(message, std::move(run));
    postedCount_.fetch_add(1);
  }
  if (postedWake_) {
    postedWake_();
  } else {
    RunPosted();
  }
}

void TMonitorCore::RunPosted() {
  // A pass, a review or a job of the tick in hand: the pass ends at its next
  // request (Halted), the others end soon, and each then takes what waits.
  // An ask posted by one being run is taken after it, by this loop.
  if (runningPosted_ || !PostedWaiting()) return;
  // The server ends: what a closing window still asked changes nothing.
  if (closing_) {
    const std::lock_guard lock(postedLock_);
    postedCount_.fetch_sub(static_cast<int>(posted_.size()));
    posted_.clear();
    return;
  }
  if (work_.KeepsOut(TWayIn::Posted)) return;
  runningPosted_ = true;
  for (;;) {
    std::pair<TThreadMessage, std::function<void()>> next;
    {
      const std::lock_guard lock(postedLock_);
      if (posted_.empty()) break;
      next = std::move(posted_.front());
      posted_.pop_front();
      postedCount_.fetch_sub(1);
    }
    try {
      next.second();
    } catch (const std::exception& e) {
      Trace(std::string("ERROR: ") + ThreadMessageRow(next.first).name + "- " + e.what());
    } catch (...) {
      Trace(std::string("ERROR: ") + ThreadMessageRow(next.first).name + "- unknown error");
    }
  }
  runningPosted_ = false;
}

}  // namespace quorlen
