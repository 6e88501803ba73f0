#pragma once
// Who is on the other end of a loopback TCP connection. The kernel's socket
// table (/proc/net/tcp) lists every IPv4 socket with its owner; the peer's
// socket is the one whose local end is our remote end and the other way round.
#include <netinet/in.h>
#include <sys/types.h>

#include <string>

namespace quorlen {

// `local` and `remote` are this connection's own ends (getsockname,
// getpeername). False when no matching socket is listed.
[[nodiscard]] bool FindPeerUid(const sockaddr_in& local, const sockaddr_in& remote, uid_t& uid,
                               const std::string& table = "/proc/net/tcp");

bool IsLoopback(const sockaddr_in& address);

}  // namespace quorlen
