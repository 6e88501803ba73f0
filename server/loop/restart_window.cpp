#include "server/loop/restart_window.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/settings/monitor_setup.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/ini_file.h"
#include "platform/root_modes.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr long long kLongestAnswerWait = 86400;
constexpr std::chrono::seconds kMarkInterval{1};
// "<wall> <boot> <boot id>\n" at most.
constexpr std::size_t kLongestMark = 160;

std::string RestartFile(const char* name) { return JoinPath(MapPath(JoinPath(InstallDir(), "Restart")), name); }

}  // namespace

std::chrono::seconds LongestAnswerWait() {
  const TMemIniFile ini(TMonitorSetup::FileName());
  int32_t value = 0;
  if (!TryTextToInt(Trim(ini.ReadString("SETUP", "ANSWERWAITTIME", "")), value) || value < 1 ||
      value > kLongestAnswerWait) {
    return kDefaultAnswerWait;
  }
  return std::chrono::seconds(value);
}

std::string RunMarkFile() { return RestartFile("LastRun"); }

std::string PlacedAnswersFile() { return RestartFile("PlacedAnswers"); }

bool ReadRunMark(const std::string& file, TBootMoment& at) {
  std::string bytes;
  std::string problem;
  if (!ReadRegularFile(file, kLongestMark, bytes, problem)) return false;
  if (bytes.empty() || bytes.back() != '\n') return false;
  bytes.pop_back();
  const std::vector<std::string> fields = LineFields(bytes);
  at = {};
  if (fields.size() == 1) return ParseNanoseconds(fields[0], at.wall) && at.wall > 0;
  return fields.size() == 3 && ParseBootMomentFields(fields[0], fields[1], fields[2], at) && at.wall > 0;
}

bool WriteRunMark(const std::string& file, const TBootMoment& at) {
  return WriteFileAtomic(file, BootMomentFields(at) + "\n", kGroupReadFileMode);
}

TBootMoment NewRequestsSince(const TBootMoment& lastRan, const TBootMoment& now, std::chrono::seconds wait,
                             std::int64_t programStart) {
  const std::int64_t waitNs = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
  if (lastRan.wall <= 0 || now.Since(lastRan) > waitNs) return now.At(programStart);
  // A request dropped before the wall clock was set is stamped on the clock
  // of the mark, one dropped after on today's: from the earlier of the two.
  TBootMoment since = lastRan;
  since.wall = std::min({lastRan.wall, now.WallOf(lastRan), programStart});
  return since;
}

TRunMark::TRunMark(std::string file) : file_(std::move(file)), keeper_([this] { Keep(); }) {}

TRunMark::~TRunMark() {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    ending_ = true;
  }
  changed_.notify_all();
  keeper_.join();
  if (passBegan_.wall != 0 && !(passBegan_ == written_)) (void)WriteRunMark(file_, passBegan_);
}

void TRunMark::Passing(const TBootMoment& now) {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    if (passBegan_.wall != 0) ended_ = passBegan_;
    passBegan_ = now;
  }
  changed_.notify_all();
}

void TRunMark::Keep() {
  bool failing = false;
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    changed_.wait(guard, [this] { return ending_ || (ended_.wall != 0 && !(ended_ == written_)); });
    if (ending_) return;
    const TBootMoment mark = ended_;
    guard.unlock();
    const bool written = WriteRunMark(file_, mark);
    // Traced once for a failing episode: a mark that lags only makes more of
    // a restart's requests new, never fewer.
    if (!written && !failing) {
      TransactLog(true, 0, "ERROR: The mark of when the server last ran " + file_ + " cannot be written: " +
                               SafeOpenReason(errno));
    }
    failing = !written;
    guard.lock();
    if (written) written_ = mark;
    // At most once a second.
    if (changed_.wait_for(guard, kMarkInterval, [this] { return ending_; })) return;
  }
}

}  // namespace quorlen
