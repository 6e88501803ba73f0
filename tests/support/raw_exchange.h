#pragma once
// One raw exchange with a loopback TCP service, as any local program could
// make it: the request sent whole, then everything until the peer closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace quorlen::testing {

inline int ConnectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Everything the peer sends until it closes (or 5 s pass).
inline std::string ReadToClose(int fd) {
  std::string all;
  char buffer[512];
  const auto deadline = MonotonicNow() + std::chrono::seconds(5);
  while (MonotonicNow() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    all.append(buffer, static_cast<size_t>(n));
  }
  return all;
}

inline std::string RawExchange(int port, const std::string& request) {
  const int fd = ConnectTo(port);
  if (fd < 0) return "<no connection>";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply = ReadToClose(fd);
  ::close(fd);
  return reply;
}

}  // namespace quorlen::testing
