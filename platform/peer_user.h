#pragma once
// Who is on the other end of a loopback TCP connection. The kernel knows the
// owner of every socket: asked for the one socket whose local end is our
// remote end and the other way round (sock_diag), or, where that cannot be
// asked, listed in its tables (/proc/net/tcp, and /proc/net/tcp6 for a client
// whose IPv6 socket reaches us through an IPv4-mapped address).
#include <netinet/in.h>
#include <sys/types.h>

#include <string>

namespace quorlen {

// What the far end is: a client that connected to us, or a server we
// connected to (whose socket may wait for its accept a moment, held by no
// process yet: it belongs to whoever holds the listening socket).
enum class TPeerEnd { Client, Server };

// `local` and `remote` are this connection's own ends (getsockname,
// getpeername). False when no live process holds the peer's socket: a socket
// that was closed (in TIME_WAIT, or orphaned with data still to send) is
// listed as root's by the kernel, so it never counts as found.
[[nodiscard]] bool FindPeerUid(const sockaddr_in& local, const sockaddr_in& remote, uid_t& uid,
                               TPeerEnd peer = TPeerEnd::Client);

// The same from the tables alone, `folder` holding "tcp" and "tcp6" (tests
// give tables of their own).
[[nodiscard]] bool FindPeerUidInTables(const sockaddr_in& local, const sockaddr_in& remote, uid_t& uid,
                                       TPeerEnd peer = TPeerEnd::Client, const std::string& folder = "/proc/net");

bool IsLoopback(const sockaddr_in& address);

}  // namespace quorlen
