#pragma once
// The server's own host calls (EFSNet, the gift-card web host) whose outcome
// no disk could keep when they ended (a full disk, a database out of reach):
// their journal entries stay (call_journal.h) and become their rows, with the
// reason the call gave, as soon as the database takes them: tried again while
// the server runs, not only at the next request.
#include <chrono>

namespace quorlen {

class TLeftServerCalls {
 public:
  // How often a try is made while calls are left.
  static constexpr std::chrono::seconds kPause{1};

  // One try when calls are left and the pause since the last has run: true
  // when a row went in (its reversal, where one is due, may go now). The
  // first failure of an episode is traced, not each try.
  bool Retry();

 private:
  std::chrono::steady_clock::time_point nextTry_{};
  bool failing_ = false;
};

}  // namespace quorlen
