#pragma once
// What the server's work thread has in hand. Its own timers and wake-ups
// come while it works (a job of the tick that calls a host, a review, a
// pass), so every way into the request loop (the tick, the wake-up of the
// folder watch and the TCP intake) and the hold-line review read this one
// guard first: while anything is in hand none of them begins, nor any timed
// job that calls a host; they wait until it ends, as a tick waits for the one
// before. Only the work thread holds work; the window's thread reads the
// counts (whether a key change or a conversion may begin), so they are atomic.
#include <array>
#include <atomic>
#include <cstddef>

#include "server/loop/ways_in.h"

namespace quorlen {

class TWorkInHand {
 public:
  enum class TWork : unsigned char {
    Pass,     // a pass of the request loop, its timed jobs included
    Review,   // the hold-line totals review
    Request,  // a request, or a timed job, being answered: its host call may be out
    Call,     // a link call of the loop or the review waits for its reply
  };

  // The work, held for as long as it runs.
  class THold {
   public:
    THold(TWorkInHand& in, TWork work) : in_(in), work_(work) { in_.counts_[Index(work)].fetch_add(1); }
    ~THold() { in_.counts_[Index(work_)].fetch_sub(1); }
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

   private:
    TWorkInHand& in_;
    TWork work_;
  };

  // Anything in hand: no pass, review or host job may begin now.
  bool Busy() const {
    for (const std::atomic<int>& count : counts_) {
      if (count.load() > 0) return true;
    }
    return false;
  }
  bool Holds(TWork work) const { return counts_[Index(work)].load() > 0; }
  // A request, a review or a call is in hand, its answer not given yet: what
  // would drop a waiting client (the listener's close) waits until it is
  // answered.
  bool Answering() const { return Holds(TWork::Review) || Holds(TWork::Request) || Holds(TWork::Call); }

  // Whether `way` must stay out now (anything in hand); each time it is
  // kept out is counted, for the trace of a test.
  bool KeepsOut(TWayIn way) const {
    const bool out = Busy();
    if (out) keptOut_[static_cast<std::size_t>(way)].fetch_add(1);
    return out;
  }
  int KeptOut(TWayIn way) const { return keptOut_[static_cast<std::size_t>(way)].load(); }

 private:
  static std::size_t Index(TWork work) { return static_cast<std::size_t>(work); }

  std::array<std::atomic<int>, 4> counts_{};
  mutable std::array<std::atomic<int>, kWayInCount> keptOut_{};
};

}  // namespace quorlen
