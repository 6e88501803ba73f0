#include "server/loop/refused_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/fd_io.h"

namespace quorlen {

namespace {

constexpr int kMaxDraining = 8;
constexpr std::chrono::milliseconds kDrainLimit{1000};

std::atomic<int> g_draining{0};

// Reads until the client closes its side, or the limit passes; what has
// come already is read whatever the limit.
void Drain(int fd, std::chrono::milliseconds limit) {
  const auto deadline = MonotonicNow() + limit;
  char buffer[1024];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    if (n == 0 || errno != EAGAIN) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - MonotonicNow()).count();
    if (left <= 0) return;
    pollfd one{fd, POLLIN, 0};
    if (::poll(&one, 1, static_cast<int>(left)) <= 0) return;
  }
}

}  // namespace

void RefuseConnection(int fd, const std::string& text) {
  (void)SendAll(fd, text);
  ::shutdown(fd, SHUT_WR);
  if (g_draining.fetch_add(1) >= kMaxDraining) {
    // What already came is read, so the close sends no reset for it.
    Drain(fd, std::chrono::milliseconds(0));
    g_draining.fetch_sub(1);
    ::close(fd);
    return;
  }
  std::thread([fd] {
    Drain(fd, kDrainLimit);
    ::close(fd);
    g_draining.fetch_sub(1);
  }).detach();
}

}  // namespace quorlen
