#pragma once
// Loopback ports for the tests: one nobody listens on, and one held for a
// program the test starts.
//
// A program a test starts that listens takes a free port itself and tells it
// back (port 0 and its port file): a port found free here and closed before
// the program binds it can go to another test's program meanwhile. Where the
// port must be known before the program starts (the key service a program
// starts in the background listens on the port its clients are told), the
// test holds it with ReservedPort for as long as it may be used.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorlen::testing {

// A socket bound to a free loopback port the system chooses, not listening;
// -1 when none could be bound. `shared`: SO_REUSEADDR, so that a program of
// the test that sets it too may listen on the port while the socket holds it.
inline int BindFreeLoopbackPort(bool shared, int& port) {
  port = 0;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if ((shared && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// A loopback port on which nothing listens for as long as the object lives:
// bound (so no other program can take it meanwhile) but never listening, so
// every connection to it is refused. For the tests of a peer nobody answers.
class ClosedPort {
 public:
  ClosedPort() { fd_ = BindFreeLoopbackPort(false, port_); }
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

// A loopback port held for a program the test starts and must name the port
// to beforehand: while the object lives, nobody listens on it until such a
// program does (a listener that sets SO_REUSEADDR, as ours do, may bind it
// beside this socket), and no other test finds it free nor does the system
// give it out. Connections to it are refused while no program listens.
class ReservedPort {
 public:
  ReservedPort() { fd_ = BindFreeLoopbackPort(true, port_); }
  ~ReservedPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReservedPort(const ReservedPort&) = delete;
  ReservedPort& operator=(const ReservedPort&) = delete;
  // 0 when no port could be bound.
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace quorlen::testing
