#include "platform/peer_user.h"

#include <arpa/inet.h>

#include <cstdio>
#include <fstream>

namespace quorlen {

bool FindPeerUid(const sockaddr_in& local, const sockaddr_in& remote, uid_t& uid,
                 const std::string& table) {
  std::ifstream in(table);
  if (!in) return false;
  std::string line;
  std::getline(in, line);  // heading
  // The kernel prints each address as the raw 32-bit value of the network-order
  // address, and each port in host order.
  const unsigned wantLocalAddr = remote.sin_addr.s_addr;
  const unsigned wantLocalPort = ntohs(remote.sin_port);
  const unsigned wantRemoteAddr = local.sin_addr.s_addr;
  const unsigned wantRemotePort = ntohs(local.sin_port);
  while (std::getline(in, line)) {
    unsigned localAddr = 0, localPort = 0, remoteAddr = 0, remotePort = 0, state = 0, owner = 0;
    if (std::sscanf(line.c_str(), " %*u: %8X:%4X %8X:%4X %2X %*X:%*X %*X:%*X %*X %u", &localAddr,
                    &localPort, &remoteAddr, &remotePort, &state, &owner) != 6) {
      continue;
    }
    if (localAddr == wantLocalAddr && localPort == wantLocalPort && remoteAddr == wantRemoteAddr &&
        remotePort == wantRemotePort) {
      uid = static_cast<uid_t>(owner);
      return true;
    }
  }
  return false;
}

bool IsLoopback(const sockaddr_in& address) {
  return address.sin_family == AF_INET && (ntohl(address.sin_addr.s_addr) >> 24) == 127;
}

}  // namespace quorlen
