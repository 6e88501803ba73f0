#include "server/loop/restart_window.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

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
constexpr std::int64_t kSecond = 1'000'000'000;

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

bool ReadRunMark(const std::string& file, std::int64_t& at) {
  std::string bytes;
  std::string problem;
  if (!ReadRegularFile(file, 64, bytes, problem)) return false;
  if (bytes.empty() || bytes.back() != '\n') return false;
  bytes.pop_back();
  if (bytes.empty() || bytes.find_first_not_of("0123456789") != std::string::npos) return false;
  const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), at);
  return error == std::errc() && end == bytes.data() + bytes.size() && at > 0;
}

bool WriteRunMark(const std::string& file, std::int64_t at) {
  return WriteFileAtomic(file, std::to_string(at) + "\n", kGroupReadFileMode);
}

std::int64_t NewRequestsSince(std::int64_t lastRan, std::int64_t now, std::chrono::seconds wait,
                              std::int64_t programStart) {
  const std::int64_t waitNs = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
  if (lastRan <= 0 || now - lastRan > waitNs) return programStart;
  return std::min(lastRan, programStart);
}

TRunMark::~TRunMark() {
  if (passBegan_ != 0 && passBegan_ != written_) (void)WriteRunMark(file_, passBegan_);
}

void TRunMark::Passing(std::int64_t now) {
  if (passBegan_ != 0 && (failing_ || now - writtenAt_ >= kSecond)) {
    const bool written = WriteRunMark(file_, passBegan_);
    // Traced once for a failing episode: a mark that lags only makes more of
    // a restart's requests new, never fewer.
    if (!written && !failing_) {
      TransactLog(true, 0, "ERROR: The mark of when the server last ran " + file_ + " cannot be written: " +
                               SafeOpenReason(errno));
    }
    failing_ = !written;
    if (written) {
      written_ = passBegan_;
      writtenAt_ = now;
    }
  }
  passBegan_ = now;
}

}  // namespace quorlen
