#pragma once
// A loopback port on which nothing listens a moment ago, for the servers and
// peers the tests start (no test uses a fixed port).
//
// The port is taken below the system's range of ephemeral ports: a port given
// out by the system (to a listener bound to port 0, or to any outgoing
// connection) could go to another test running at the same time between this
// choice and its use, and that test's server would then get this test's
// requests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>

namespace quorlen::testing {

inline int FreePort() {
  int low = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
  constexpr int kLowest = 10000;
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<int> pick(kLowest, low > kLowest + 1000 ? low - 1 : 30000);
  int port = 1;
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) break;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(pick(random)));
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (free) {
      port = ntohs(address.sin_port);
      break;
    }
  }
  return port;
}

// A loopback port on which nothing listens for as long as the object lives:
// bound (so no other program can take it meanwhile) but never listening, so
// every connection to it is refused. For the tests of a peer nobody answers.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~ClosedPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  // 0 when no port could be bound.
  int Port() const { return port_; }
  // From now on connections are taken (by the system) and never answered:
  // a peer that hangs.
  bool TakeConnections() { return fd_ >= 0 && ::listen(fd_, 8) == 0; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace quorlen::testing
