#include "server/loop/restart_window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "common/submission/submission_services.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/fd_io.h"
#include "platform/ini_file.h"
#include "platform/root_modes.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr long long kLongestAnswerWait = 86400;
// The terminal's transaction time-out when none is set.
constexpr int kTerminalTimeOut = 90;
// "<wall> <boot> <boot id>\n" at most.
constexpr std::size_t kLongestMark = 160;

std::string RestartFile(const char* name) { return JoinPath(MapPath(JoinPath(InstallDir(), "Restart")), name); }

// The administrator's setting, when there is one that reads.
std::optional<std::chrono::seconds> SetAnswerWait() {
  const TMemIniFile ini(TMonitorSetup::FileName());
  int32_t value = 0;
  if (!TryTextToInt(Trim(ini.ReadString("SETUP", "ANSWERWAITTIME", "")), value) || value < 1 ||
      value > kLongestAnswerWait) {
    return std::nullopt;
  }
  return std::chrono::seconds(value);
}

}  // namespace

std::chrono::seconds LongestAnswerWait() { return SetAnswerWait().value_or(kDefaultAnswerWait); }

TPointOfSaleWaits PointOfSaleWaits() {
  if (const std::optional<std::chrono::seconds> set = SetAnswerWait()) return {*set, *set, *set};
  // As the terminal reads its time-out; one that is no time waits its default.
  const int configured = TVSKKDRini(false).TransactionTimeout;
  const std::chrono::seconds timeOut(configured >= 1 && configured <= kLongestAnswerWait ? configured
                                                                                          : kTerminalTimeOut);
  return {kDefaultAnswerWait, timeOut, timeOut + TSubmissionServices{}.holdCeiling};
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
  if (lastRan.wall <= 0) return now.At(programStart);
  if (now.Since(lastRan) > waitNs) return now.At(programStart - waitNs);
  // A request dropped before the wall clock was set is stamped on the clock
  // of the mark, one dropped after on today's: from the earlier of the two.
  TBootMoment since = lastRan;
  since.wall = std::min({lastRan.wall, now.WallOf(lastRan), programStart});
  return since;
}

std::int64_t RequestsWrittenSince(const TBootMoment& lastRan, const TBootMoment& now, std::chrono::seconds wait,
                                  std::int64_t programStart) {
  const std::int64_t waitNs = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
  const std::int64_t setForward = lastRan.wall > 0 ? (now.wall - lastRan.wall) - now.Since(lastRan) : 0;
  return programStart - waitNs - std::max<std::int64_t>(setForward, 0);
}

std::int64_t HeldRequestsSince(const TBootMoment& lastRan, const TBootMoment& now, std::chrono::seconds wait) {
  const std::int64_t waitNs = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
  const std::int64_t down = std::max<std::int64_t>(now.Since(lastRan), 0);
  if (lastRan.wall <= 0 || down > waitNs) return 0;
  return std::max<std::int64_t>(lastRan.wall - (waitNs - down), 1);
}

TRunMark::TRunMark(std::string file) : file_(std::move(file)) {}

TRunMark::~TRunMark() {
  const std::lock_guard<std::mutex> guard(lock_);
  const TBootMoment last = cutShort_ ? ended_ : passBegan_;
  if (last.wall != 0 && !(last == written_)) (void)Write(last);
  if (fd_ >= 0) ::close(fd_);
}

bool TRunMark::Write(const TBootMoment& mark) {
  const std::string text = BootMomentFields(mark) + "\n";
  if (fd_ < 0) {
    const std::size_t slash = file_.find_last_of('/');
    if (slash != std::string::npos) (void)ForceDirectories(file_.substr(0, slash));
    fd_ = OpenFileSafely(file_, O_WRONLY, TFileMode{kGroupReadFileMode}, kCreateWhenMissing);
    length_ = 0;
  }
  // Each mark is as long as the one before (the start's too): written over
  // it, it is whole at any moment a kill may come. The file is cut to it
  // only when the length changes.
  struct stat st {};
  bool written = fd_ >= 0 && WriteAllAt(fd_, text.data(), text.size(), 0);
  if (written && text.size() != length_) {
    written = ::fstat(fd_, &st) == 0 && (static_cast<std::size_t>(st.st_size) == text.size() ||
                                         ::ftruncate(fd_, static_cast<off_t>(text.size())) == 0);
    length_ = written ? text.size() : 0;
  }
  if (!written && fd_ >= 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    errno = error;
  }
  return written;
}

void TRunMark::Passing(const TBootMoment& now) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (passBegan_.wall != 0) {
    ended_ = passBegan_;
    Keep(ended_);
  }
  passBegan_ = now;
}

void TRunMark::CutShort() {
  const std::lock_guard<std::mutex> guard(lock_);
  cutShort_ = true;
}

void TRunMark::Keep(const TBootMoment& mark) {
  if (mark == written_) return;
  const bool written = Write(mark);
  // Traced once for a failing episode: a mark that lags only makes more of
  // a restart's requests new, never fewer.
  if (!written && !failing_) {
    TransactLog(true, 0, "ERROR: The mark of when the server last ran " + file_ + " cannot be written: " +
                             SafeOpenReason(errno));
  }
  failing_ = !written;
  if (written) written_ = mark;
}

}  // namespace quorlen
