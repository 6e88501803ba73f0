#include "server/intake/given_answers.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <mutex>
#include <unordered_map>

#include "platform/file_stamp.h"

namespace quorlen {

namespace {

struct TGiven {
  // When it was put in place, on the clock file changes are stamped with
  // (0: not yet).
  std::int64_t placedAt = 0;
  // Its identity and times: a file made after it was taken away may have its inode.
  TFileStamp stamp;
};

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<std::string, TGiven>& Given() {
  static std::unordered_map<std::string, TGiven> given;
  return given;
}

bool IsAnswer(const std::string& path, TFileStamp& stamp) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp = TFileStamp::Of(st);
  return true;
}

// When the file was made: its birth where the file system keeps it, else
// its last write (no earlier than its making).
bool MadeAt(const std::string& path, std::int64_t& at) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &sx) != 0) return false;
  const statx_timestamp& t = (sx.stx_mask & STATX_BTIME) != 0 ? sx.stx_btime : sx.stx_mtime;
  at = static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  return true;
}

std::int64_t ChangeClockNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return Nanoseconds(now);
}

}  // namespace

void TGivenAnswers::Promised(const std::string& answerPath) {
  const std::lock_guard<std::mutex> guard(Lock());
  Given()[answerPath] = TGiven{};
}

void TGivenAnswers::Placed(const std::string& answerPath) {
  TFileStamp stamp;
  const bool there = IsAnswer(answerPath, stamp);
  const std::int64_t now = ChangeClockNow();
  const std::lock_guard<std::mutex> guard(Lock());
  if (!there) {
    Given().erase(answerPath);
    return;
  }
  Given()[answerPath] = TGiven{now, stamp};
}

void TGivenAnswers::Dropped(const std::string& answerPath) {
  const std::lock_guard<std::mutex> guard(Lock());
  Given().erase(answerPath);
}

bool TGivenAnswers::Precedes(const std::string& requestPath, const std::string& answerPath) {
  const std::lock_guard<std::mutex> guard(Lock());
  auto& given = Given();
  const auto it = given.find(answerPath);
  if (it == given.end()) return false;
  if (it->second.placedAt == 0) return true;
  TFileStamp stamp;
  if (!IsAnswer(answerPath, stamp) || !(stamp == it->second.stamp)) {
    given.erase(it);
    return false;
  }
  std::int64_t made = 0;
  return MadeAt(requestPath, made) && made < it->second.placedAt;
}

}  // namespace quorlen
