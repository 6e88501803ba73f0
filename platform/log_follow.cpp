/*
 * Tells whether an open log file is still the one under its name, and keeps a copy of the bytes
 * written since the last check. Opened records the file's device and inode; Look compares the name
 * against them and empties the copy whatever it finds, handing the bytes back only with Removed.
 */
#include "platform/log_follow.h"

#include <sys/stat.h>
#include <unistd.h>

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
  }
  unlooked_.clear();
  // Opening counts as a look, so the interval starts here.
  lookedAt_ = Now();
}

bool TLogFollow::LookDue() const {
  if (unlooked_.size() > kMaxUnlookedBytes) return true;
  const auto since = Now() - lookedAt_;
  // A clock set back (a test's) looks at once too.
  return since >= kLookInterval || since < std::chrono::steady_clock::duration::zero();
}

TLogFollow::TLook TLogFollow::Look(int fd, const std::string& path, std::string& again, std::uintmax_t& size) {
  lookedAt_ = Now();
  std::string written = std::exchange(unlooked_, {});
  struct stat held {};
  if (::fstat(fd, &held) != 0 || held.st_nlink == 0) {
    again = std::move(written);
    return TLook::Removed;
  }
  again.clear();
  struct stat named {};
  // The open file still has a link, so its bytes are not lost and the copy can go; a name that
  // cannot be looked up counts as moved off too.
  if (::stat(path.c_str(), &named) != 0 || named.st_dev != device_ || named.st_ino != inode_) return TLook::MovedOff;
  size = static_cast<std::uintmax_t>(held.st_size);  // also what others wrote to it
  return TLook::Same;
}

}  // namespace quorlen
