#include "platform/fd_io.h"

#include <sys/socket.h>
#include <unistd.h>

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

}  // namespace quorlen
