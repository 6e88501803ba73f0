#include "platform/peer_user.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace quorlen {

namespace {

// An IPv4 address in an IPv6 table: ::ffff:a.b.c.d, the kernel's four words
// of the network-order address each printed as a host-order number.
constexpr const char* kMappedPrefix = "0000000000000000FFFF0000";
constexpr unsigned kListening = 0x0A;

// A socket as the kernel lists it. A socket no process holds has no inode.
struct TSocketEntry {
  uid_t uid = 0;
  unsigned long inode = 0;
};

// The peer's socket through sock_diag (its local end is our remote end).
bool AskKernel(const sockaddr_in& local, const sockaddr_in& remote, TSocketEntry& entry) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return false;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.request.sdiag_family = AF_INET;
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = ~0u;
  message.request.id.idiag_sport = remote.sin_port;
  message.request.id.idiag_dport = local.sin_port;
  message.request.id.idiag_src[0] = remote.sin_addr.s_addr;
  message.request.id.idiag_dst[0] = local.sin_addr.s_addr;
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  bool found = false;
  if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
      static_cast<ssize_t>(sizeof message)) {
    pollfd one{fd, POLLIN, 0};
    alignas(nlmsghdr) char buffer[8192];
    const ssize_t n = ::poll(&one, 1, 1000) > 0 ? ::recv(fd, buffer, sizeof buffer, 0) : -1;
    const auto* reply = reinterpret_cast<const nlmsghdr*>(buffer);
    if (n > 0 && NLMSG_OK(reply, static_cast<unsigned>(n)) && reply->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
        reply->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
      const auto* socketInfo = static_cast<const inet_diag_msg*>(NLMSG_DATA(reply));
      entry.uid = static_cast<uid_t>(socketInfo->idiag_uid);
      entry.inode = socketInfo->idiag_inode;
      found = true;
    }
  }
  ::close(fd);
  return found;
}

// The ends of a socket as a table prints them: the address (8 hex digits, or
// 32 in tcp6) and the port.
struct TTableEnds {
  std::string localAddress, remoteAddress;
  unsigned localPort = 0, remotePort = 0, state = 0;
};

// The first line of a table that `wanted` accepts.
template <typename Wanted>
bool FindInTable(const std::string& path, Wanted wanted, TSocketEntry& entry) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  std::getline(in, line);  // heading
  while (std::getline(in, line)) {
    char localAddr[33] = {}, remoteAddr[33] = {};
    TTableEnds ends;
    unsigned owner = 0;
    unsigned long inode = 0;
    if (std::sscanf(line.c_str(), " %*u: %32[0-9A-Fa-f]:%4X %32[0-9A-Fa-f]:%4X %2X %*X:%*X %*X:%*X %*X %u %*d %lu",
                    localAddr, &ends.localPort, remoteAddr, &ends.remotePort, &ends.state, &owner, &inode) != 7) {
      continue;
    }
    ends.localAddress = localAddr;
    ends.remoteAddress = remoteAddr;
    for (std::string* address : {&ends.localAddress, &ends.remoteAddress}) {
      for (char& c : *address) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (wanted(ends)) {
      entry.uid = static_cast<uid_t>(owner);
      entry.inode = inode;
      return true;
    }
  }
  return false;
}

std::string TableAddress(const sockaddr_in& address) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(address.sin_addr.s_addr));
  return text;
}

// A line of tcp, or of tcp6 with the IPv4 addresses mapped, that `wanted`
// accepts given the addresses as the table prints them.
template <typename Wanted>
bool FindInTables(const std::string& folder, Wanted wanted, TSocketEntry& entry) {
  return FindInTable(folder + "/tcp", [&](const TTableEnds& ends) { return wanted(ends, std::string()); }, entry) ||
         FindInTable(folder + "/tcp6", [&](const TTableEnds& ends) { return wanted(ends, std::string(kMappedPrefix)); },
                     entry);
}

bool PeerInTables(const sockaddr_in& local, const sockaddr_in& remote, const std::string& folder, TSocketEntry& entry) {
  return FindInTables(
      folder,
      [&](const TTableEnds& ends, const std::string& prefix) {
        return ends.localPort == ntohs(remote.sin_port) && ends.remotePort == ntohs(local.sin_port) &&
               ends.localAddress == prefix + TableAddress(remote) && ends.remoteAddress == prefix + TableAddress(local);
      },
      entry);
}

// The listening socket that a connection to `server` waits in: on its
// address or on every address.
bool ListenerInTables(const sockaddr_in& server, const std::string& folder, TSocketEntry& entry) {
  return FindInTables(
      folder,
      [&](const TTableEnds& ends, const std::string& prefix) {
        const std::string any = prefix.empty() ? "00000000" : std::string(32, '0');
        return ends.state == kListening && ends.localPort == ntohs(server.sin_port) &&
               (ends.localAddress == prefix + TableAddress(server) || ends.localAddress == any);
      },
      entry);
}

// The listening socket of `server` from the kernel: asked for a connection
// from nowhere (address and port 0), which no connected socket matches.
bool ListenerOfKernel(const sockaddr_in& server, TSocketEntry& entry) {
  sockaddr_in nowhere{};
  nowhere.sin_family = AF_INET;
  return AskKernel(nowhere, server, entry);
}

// The user of the peer's socket once found: one held by a process is its
// creator's; one of a server not yet accepted, the listener's holder's.
bool PeerUser(const sockaddr_in& remote, const TSocketEntry& found, TPeerEnd peer, bool askKernel,
              const std::string& folder, uid_t& uid) {
  if (found.inode != 0) {
    uid = found.uid;
    return true;
  }
  if (peer != TPeerEnd::Server) return false;
  TSocketEntry listener;
  if (!(askKernel && ListenerOfKernel(remote, listener) && listener.inode != 0) &&
      !(ListenerInTables(remote, folder, listener) && listener.inode != 0)) {
    return false;
  }
  uid = listener.uid;
  return true;
}

}  // namespace

bool FindPeerUidInTables(const sockaddr_in& local, const sockaddr_in& remote, uid_t& uid, TPeerEnd peer,
                         const std::string& folder) {
  TSocketEntry found;
  return PeerInTables(local, remote, folder, found) && PeerUser(remote, found, peer, false, folder, uid);
}

bool FindPeerUid(const sockaddr_in& local, const sockaddr_in& remote, uid_t& uid, TPeerEnd peer) {
  // The kernel answers "no such socket" alike when it cannot look sockets up
  // at all (no diag module), so the tables have the last word.
  TSocketEntry found;
  if (AskKernel(local, remote, found)) return PeerUser(remote, found, peer, true, "/proc/net", uid);
  return FindPeerUidInTables(local, remote, uid, peer);
}

bool IsLoopback(const sockaddr_in& address) {
  return address.sin_family == AF_INET && (ntohl(address.sin_addr.s_addr) >> 24) == 127;
}

}  // namespace quorlen
