#pragma once
// Who may use the request port from this machine: whoever may drop a request
// file, and no one else. A request file needs the root's group, so a client
// from any of this machine's own addresses (loopback or not: a local process
// may connect to the machine's LAN address too) is served only when its
// process runs as the server's user, root, the root's owner (the service
// user) or a member of the root's group. Clients of other machines are the
// allow-list's to decide.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "server/loop/requestless_connections.h"

namespace quorlen {

class TLoopbackClients {
 public:
  static constexpr const char* kRefusal = "NConnection Refused";

  // Refusals are traced (and audited) through `trace` (a listener's, which
  // flushes it), or through one of its own.
  explicit TLoopbackClients(TRequestlessConnections* trace = nullptr) : trace_(trace != nullptr ? *trace : own_) {}

  enum class TVerdict {
    Served,
    // No process holds the client's socket any more and it has closed its
    // side: whoever it was, it has left. Its request is read and traced as
    // the request of a client that left; it is never processed (a closed
    // connection never reads as connected again), so no money moves.
    Left,
    Refused,
  };

  // What becomes of the client at the far end of the accepted connection
  // `fd`. A client whose process cannot be found while its side is still
  // open (the kernel does not say who it is) is refused: a stranger is never
  // served. Each refused user is traced and audited once a minute, with how
  // often it came: a client that keeps trying does not fill the log.
  // `share` is whose share of the listener the client takes: its user for a
  // local client (one user spreading connections over many local addresses
  // is still one), its address for another machine's.
  TVerdict Admits(int fd, std::string& share);

  // How long a user's answer to "may it drop requests" is taken as still
  // true. Asking costs a look through every process when no account names
  // the user: asked again for each connection, one user's flood of them
  // would slow every other client's turn at the door.
  static constexpr std::chrono::milliseconds kUserAnswerKept{1000};

 private:
  struct TUserAnswer {
    bool mayDrop = false;
    std::chrono::steady_clock::time_point asked;
  };

  // MayDropRequests of the user, asked again once its answer is older than kUserAnswerKept.
  bool MayDrop(uid_t user);
  void Refuse(long long user, const std::string& who);

  std::mutex lock_;
  std::map<uid_t, TUserAnswer> answers_;
  TRequestlessConnections own_;
  TRequestlessConnections& trace_;
};

}  // namespace quorlen
