/*
 * Checks that the environment's socket handover is meant for this process, then that descriptor 3
 * really is a listening IPv4 stream socket, before giving it to the caller.
 */
#include "tools/keyservice/inherited_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quorlen {

namespace {

constexpr int kFirstInheritedFd = 3;

// strtol reports overflow only through errno, hence the reset first; text left over fails too, so
// "12x" is refused.
bool ParseNumber(const char* text, long& value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && *end == '\0';
}

}  // namespace

int TakeInheritedListener(std::string& error) {
  long pid = 0;
  long count = 0;
  // Evaluated before the variables are removed below. A LISTEN_PID inherited from a parent names
  // another process and fails here.
  const bool ours = ParseNumber(std::getenv("LISTEN_PID"), pid) && pid == ::getpid() &&
                    ParseNumber(std::getenv("LISTEN_FDS"), count) && count >= 1;
  ::unsetenv("LISTEN_PID");
  ::unsetenv("LISTEN_FDS");
  ::unsetenv("LISTEN_FDNAMES");
  // `error` stays untouched, which tells "nothing handed over" from an unusable socket.
  if (!ours) return -1;
  const int fd = kFirstInheritedFd;
  int type = 0;
  int listening = 0;
  sockaddr_storage address{};
  socklen_t length = sizeof type;
  socklen_t listeningLength = sizeof listening;
  socklen_t addressLength = sizeof address;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 ||
      ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &listeningLength) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) != 0) {
    error = std::string("the socket handed over by the service manager cannot be used: ") + std::strerror(errno);
    return -1;
  }
  // TKeyService keeps its addresses in sockaddr_in, so an IPv6 listener is refused.
  if (type != SOCK_STREAM || listening == 0 || address.ss_family != AF_INET) {
    error = "the socket handed over by the service manager is not a listening IPv4 TCP socket";
    return -1;
  }
  (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

}  // namespace quorlen
