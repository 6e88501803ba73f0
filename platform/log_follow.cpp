#include "platform/log_follow.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "platform/clock.h"

namespace quorlen {

std::chrono::steady_clock::time_point CoarseMonotonicNow() {
  timespec now{};
  if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) return MonotonicNow();
  return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
}

TLogFollow::TLogFollow(Clock clock) : clock_(std::move(clock)) {}

std::chrono::steady_clock::time_point TLogFollow::Now() const { return clock_ ? clock_() : CoarseMonotonicNow(); }

void TLogFollow::Opened(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
    lookedSize_ = static_cast<std::uintmax_t>(st.st_size);
  }
  unlooked_ = 0;
  lookedAt_ = Now();
}

bool TLogFollow::LookDue() const {
  if (unlooked_ > kMaxUnlookedBytes) return true;
  const auto since = Now() - lookedAt_;
  // A clock set back (a test's) looks at once too.
  return since >= kLookInterval || since < std::chrono::steady_clock::duration::zero();
}

TLogFollow::TLook TLogFollow::Look(int fd, const std::string& path, std::string& again, std::uintmax_t& size) {
  lookedAt_ = Now();
  unlooked_ = 0;
  struct stat held {};
  if (::fstat(fd, &held) != 0) return TLook::Removed;
  const auto heldSize = static_cast<std::uintmax_t>(held.st_size);
  if (held.st_nlink == 0) {
    // A file cut shorter since the look holds only what came after the cut.
    ReadBack(fd, heldSize >= lookedSize_ ? lookedSize_ : 0, heldSize, again);
    return TLook::Removed;
  }
  lookedSize_ = heldSize;
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0 || named.st_dev != device_ || named.st_ino != inode_) return TLook::MovedOff;
  size = heldSize;  // also what others wrote to it
  return TLook::Same;
}

void TLogFollow::ReadBack(int fd, std::uintmax_t from, std::uintmax_t to, std::string& bytes) {
  bytes.clear();
  if (to <= from) return;
  bytes.resize(static_cast<std::size_t>(to - from));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
}

}  // namespace quorlen
