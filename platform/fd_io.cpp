#include "platform/fd_io.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quorlen {

namespace {

// Runs `step` (bytes done so far, bytes left; what one call moved, or -1)
// until all are moved: a call a signal interrupts is made again.
template <typename TStep>
bool MoveAll(std::size_t size, TStep step) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = step(done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteAll(int fd, const char* data, std::size_t size) {
  return MoveAll(size, [&](std::size_t done, std::size_t left) { return ::write(fd, data + done, left); });
}

bool WriteAllAt(int fd, const char* data, std::size_t size, off_t offset) {
  return MoveAll(size, [&](std::size_t done, std::size_t left) {
    return ::pwrite(fd, data + done, left, offset + static_cast<off_t>(done));
  });
}

bool SendAll(int fd, const char* data, std::size_t size) {
  return MoveAll(size,
                 [&](std::size_t done, std::size_t left) { return ::send(fd, data + done, left, MSG_NOSIGNAL); });
}

bool ReceiveAll(int fd, char* data, std::size_t size) {
  return MoveAll(size, [&](std::size_t done, std::size_t left) { return ::recv(fd, data + done, left, 0); });
}

TSharedDescriptor::~TSharedDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

TSharedFd ShareDescriptor(int fd) { return fd < 0 ? nullptr : std::make_shared<const TSharedDescriptor>(fd); }

void ReserveDescriptorRoom(int count) {
  rlimit limit{};
  if (count <= 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t allowed = std::min<rlim_t>(static_cast<rlim_t>(count), limit.rlim_cur);
  if (allowed == 0) return;
  // A descriptor opened at the table's last place grows it to hold them all.
  const int any = ::open("/", O_PATH | O_CLOEXEC);
  if (any < 0) return;
  const int last = ::fcntl(any, F_DUPFD_CLOEXEC, static_cast<int>(allowed - 1));
  if (last >= 0) ::close(last);
  ::close(any);
}

}  // namespace quorlen
