#include "server/log/server_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "common/base/text_helpers.h"
#include "platform/fd_io.h"
#include "platform/log_stamp.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

bool AppendBytes(const std::string& file, const std::string& bytes) {
  const int fd = OpenForAppend(file, kGroupWriteFileMode);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, bytes);
  return ::close(fd) == 0 && ok;
}

bool PathTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Rename never replaces an earlier file moved aside in the same second.
std::string RotatedName(const std::string& file) {
  const std::string stamped = file + FormatDateTime(" mm-dd-yyyy hh-nn-ss", LocalNow());
  std::string name = stamped + ".log";
  for (int n = 2; PathTaken(name); ++n) name = stamped + " (" + std::to_string(n) + ").log";
  return name;
}

bool MoveAside(const std::string& file) {
  if (::rename(file.c_str(), RotatedName(file).c_str()) != 0) return false;
  AppendBytes(file, "");
  RemoveOldRotatedLogFiles(file);
  return true;
}

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// Year, month, day, hour, minute, second and number of a name that
// RotatedName gave for `base`, so that the keys sort oldest first.
using TRotatedKey = std::array<int, 7>;

bool ParseRotatedName(const std::string& name, const std::string& base, TRotatedKey& key) {
  const std::string prefix = base + " ";
  static const std::string kStamp = "00-00-0000 00-00-00";
  if (name.size() < prefix.size() + kStamp.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string stamp = name.substr(prefix.size(), kStamp.size());
  for (std::size_t i = 0; i < kStamp.size(); ++i) {
    if (kStamp[i] == '0' ? !IsDigit(stamp[i]) : stamp[i] != kStamp[i]) return false;
  }
  const std::string rest = name.substr(prefix.size() + kStamp.size());
  int number = 1;
  if (rest != ".log") {
    if (rest.size() < 7 || rest.compare(0, 2, " (") != 0 || rest.compare(rest.size() - 5, 5, ").log") != 0) {
      return false;
    }
    const std::string digits = rest.substr(2, rest.size() - 7);
    if (!AllDigits(digits) || digits.size() > 6) return false;
    number = std::stoi(digits);
  }
  const auto field = [&](std::size_t at, std::size_t length) { return std::stoi(stamp.substr(at, length)); };
  key = {field(6, 4), field(0, 2), field(3, 2), field(11, 2), field(14, 2), field(17, 2), number};
  return true;
}

}  // namespace

void RemoveOldRotatedLogFiles(const std::string& file) try {
  const std::filesystem::path path(file);
  const std::string base = path.filename().string();
  std::vector<std::pair<TRotatedKey, std::filesystem::path>> rotated;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
    TRotatedKey key{};
    if (entry.is_regular_file(error) && ParseRotatedName(entry.path().filename().string(), base, key)) {
      rotated.emplace_back(key, entry.path());
    }
  }
  if (rotated.size() <= kKeptRotatedLogFiles) return;
  std::sort(rotated.begin(), rotated.end());
  for (std::size_t i = 0; i + kKeptRotatedLogFiles < rotated.size(); ++i) {
    std::filesystem::remove(rotated[i].second, error);
  }
} catch (...) {
  // A folder that cannot be listed keeps its files; the log goes on.
}

std::string CleanLogText(const std::string& text) {
  std::string clean = Trim(text);
  std::erase_if(clean, [](char c) { return c == '\r' || c == '\n'; });
  if (clean == "~LINE~") clean.assign(kLogSeparatorWidth, '-');
  return clean;
}

std::string LogTimeText(const LocalDateTime& t) { return FormatDateTime(kLogTimeFormat, t); }

std::string LogTimeTextNow() {
  thread_local TLogStamp stamp(kLogTimeFormat);
  return stamp.Now();
}

std::string LogFileLine(const LocalDateTime& t, const std::string& text) { return LogFileLine(LogTimeText(t), text); }

std::string LogFileLine(const std::string& timeText, const std::string& text) { return timeText + ":  " + text; }

bool RotateLogFile(const std::string& path) {
  if (path.empty()) return false;
  const std::string file = MapPath(path);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    AppendBytes(file, "");
    return false;
  }
  if (static_cast<std::uintmax_t>(st.st_size) <= kLogFileRotateSize) return false;
  return MoveAside(file);
}

TLogAppendResult AppendLogFileLine(const std::string& path, const std::string& line) {
  TLogFileAppender appender;
  return appender.Append(path, line);
}

TLogFileAppender::~TLogFileAppender() {
  try {
    Settle();
  } catch (...) {
    // Going down: what cannot be written again is lost with the process.
  }
  Close();
}

void TLogFileAppender::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TLogFileAppender::StillOpen(bool now) {
  if (fd_ < 0) return false;
  if (!now && !follow_.LookDue()) return true;
  std::string again;
  switch (follow_.Look(fd_, file_, again, size_)) {
    case TLogFollow::TLook::Same:
      return true;
    case TLogFollow::TLook::Removed:
      again_ += again;
      break;
    case TLogFollow::TLook::MovedOff:
      break;
  }
  Close();
  return false;
}

void TLogFileAppender::Settle() {
  if (fd_ >= 0 && follow_.Unlooked()) StillOpen(true);
  if (again_.empty()) return;
  if (fd_ < 0 && (Open(), fd_ < 0)) return;
  WriteOut({});
}

TLogAppendResult TLogFileAppender::Open() {
  file_ = MapPath(path_);
  TLogAppendResult result = TLogAppendResult::Appended;
  // A file that goes at any step here (moved aside by its owner meanwhile)
  // is no file the server may not write: the open below makes a new one.
  const auto gone = [] { return errno == ENOENT; };
  if (::access(file_.c_str(), R_OK | W_OK) != 0 && !gone()) {
    struct stat st {};
    const bool made = ::stat(file_.c_str(), &st) == 0 &&
                      ::chmod(file_.c_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR) == 0 &&
                      ::access(file_.c_str(), R_OK | W_OK) == 0;
    if (made) {
      result = TLogAppendResult::MadeWritable;
    } else if (!gone()) {
      return TLogAppendResult::NotWritable;
    }
  }
  struct stat st {};
  fd_ = OpenFileSafely(file_, O_WRONLY | O_APPEND, TFileMode{kGroupWriteFileMode}, kCreateWhenMissing, &st);
  if (fd_ < 0) return TLogAppendResult::Failed;
  size_ = static_cast<std::uintmax_t>(st.st_size);
  follow_.Opened(fd_);
  return result;
}

bool TLogFileAppender::WriteOut(std::string line) {
  // Lines of a removed file go first, so the order holds.
  const std::size_t again = again_.size();
  if (again > 0) line = std::exchange(again_, {}) + line;
  if (!WriteAll(fd_, line)) {
    Close();
    again_ = line.substr(0, again);
    return false;
  }
  size_ += line.size();
  follow_.Wrote(line.data(), line.size());
  return true;
}

TLogAppendResult TLogFileAppender::Append(const std::string& path, const std::string& line) {
  return AppendLines(path, line + "\r\n");
}

TLogAppendResult TLogFileAppender::AppendLines(const std::string& path, std::string bytes) {
  if (path != path_) {
    Settle();
    Close();
    path_ = path;
  }
  TLogAppendResult result = TLogAppendResult::Appended;
  if (!StillOpen(false)) {
    result = Open();
    if (fd_ < 0) return result;
  }
  const auto passes = [&] { return size_ > 0 && size_ + again_.size() + bytes.size() > kLogFileRotateSize; };
  // Rare, so the name is looked at first: only the file this log writes is
  // moved aside, at the size it has now.
  if (passes() && StillOpen(true) && passes()) {
    Close();
    MoveAside(file_);
  }
  if (fd_ < 0) {
    result = Open();
    if (fd_ < 0) return result;
  }
  return WriteOut(std::move(bytes)) ? result : TLogAppendResult::Failed;
}

}  // namespace quorlen
