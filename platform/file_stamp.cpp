#include "platform/file_stamp.h"

namespace quorlen {

namespace {

// A file whose modification time is not older than this, taken from when it
// was read, may still change without changing its identity.
constexpr std::int64_t kQuietNanoseconds = 2'000'000'000;

}  // namespace

std::int64_t Nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

std::int64_t RealTimeNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

TFileStamp TFileStamp::Of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

// Any write after the read gives the file a modification time of about the
// time of that write, which then differs from one this much older.
bool IsQuiet(const TFileStamp& identity, std::int64_t readAt) {
  return identity.modified + kQuietNanoseconds < readAt;
}

}  // namespace quorlen
