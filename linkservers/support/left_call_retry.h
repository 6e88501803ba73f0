#pragma once
// A link program's calls whose outcome no disk could keep when they ended (an
// approval on a full disk, a database out of reach): their journal entries
// wait (TCallJournal::Leave) to become their rows, with the reversal due
// where one is owed. The program tries them again itself, on a thread of its
// own, as long as one waits, so that the row (and the server's reversal of
// it) comes as soon as the database takes writes again, not only with the
// next call, which in a quiet hour may be hours away. Each try is the
// program's own flush (bounded: a database busy for more than a moment waits
// for the next try); tries are a pause apart on the monotonic clock, the
// pause doubling while the disk stays full up to kLongestPause, so that a
// day of it costs no log a line a second; nothing runs while no entry waits,
// and the thread ends before the program does.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "common/store/call_journal.h"

namespace quorlen {

class TLeftCallRetry {
 public:
  // The pause after a call left its entry; doubled after each try that left
  // one waiting, up to the longest.
  static constexpr std::chrono::milliseconds kFirstPause{1000};
  static constexpr std::chrono::milliseconds kLongestPause{30000};

  // Tries `retry` (the spool and the calls left, as before a call) while
  // `journal` has calls left; woken by each call left.
  TLeftCallRetry(TCallJournal& journal, std::function<void()> retry);
  // Waits for a try under way (one bounded flush); what is left waits for
  // the next start.
  ~TLeftCallRetry();
  TLeftCallRetry(const TLeftCallRetry&) = delete;
  TLeftCallRetry& operator=(const TLeftCallRetry&) = delete;

  // The tries made so far.
  int Tries() const;

 private:
  void Run();

  TCallJournal& journal_;
  const std::function<void()> retry_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  int tries_ = 0;
  std::thread thread_;
};

}  // namespace quorlen
