#pragma once
// What tells whether a file or folder changed since it was read, without
// reading it again: its identity and its modification and change times. Such
// times are coarse (on some file systems whole seconds), so an identity taken
// soon after a change may be the same after a second change: only one whose
// modification time is well older than the read proves the read current.
#include <sys/stat.h>

#include <cstdint>
#include <ctime>

namespace quorlen {

std::int64_t Nanoseconds(const timespec& t);
// Now, on the clock the file system stamps files with.
std::int64_t RealTimeNanoseconds();

struct TFileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;

  static TFileStamp Of(const struct stat& st);
  bool operator==(const TFileStamp&) const = default;
};

// True when a later change must give the file another identity than the one
// seen by a read at `readAt`.
bool IsQuiet(const TFileStamp& identity, std::int64_t readAt);

}  // namespace quorlen
