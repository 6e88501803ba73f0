#pragma once
// Who may use the request port from this machine: whoever may drop a request
// file, and no one else. A request file needs the root's group, so a client
// on the loopback address is served only when its process runs as the
// server's user, root, the root's owner (the service user) or a member of the
// root's group. Clients of other machines are the allow-list's to decide.
#include <sys/types.h>

#include <mutex>
#include <set>
#include <string>

namespace quorlen {

class TLoopbackClients {
 public:
  static constexpr const char* kRefusal = "NConnection Refused";

  // Whether the client at the far end of the accepted connection `fd` may
  // be served. A client whose process cannot be found (it closed at once, or
  // the kernel does not say) is refused. Each refused user is traced and
  // audited once; a client that keeps trying does not fill the log.
  bool Admits(int fd);

 private:
  void Refuse(long long user, const std::string& who);

  std::mutex lock_;
  // Users refused so far (-1: a client whose user was not found).
  std::set<long long> told_;
};

}  // namespace quorlen
