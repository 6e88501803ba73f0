#include "platform/log_file_appender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/fd_io.h"
#include "platform/rotated_log_files.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"

namespace quorlen {

bool MoveLogFileAside(TLogSink sink, const std::string& file) {
  const TLogSinkRule& rule = LogSinkRule(sink);
  if (::rename(file.c_str(), RotatedLogName(file).c_str()) != 0) return false;
  const int fd = OpenForAppend(file, rule.fileMode);
  if (fd >= 0) ::close(fd);
  RemoveOldRotatedFiles(file, rule.keptFiles);
  return true;
}

TLogFileAppender::TLogFileAppender(TLogSink sink, TLogFollow::Clock clock) : sink_(sink), follow_(std::move(clock)) {}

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
  // is no file the program may not write: the open below makes a new one.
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
  fd_ = OpenFileSafely(file_, O_WRONLY | O_APPEND, TFileMode{LogSinkRule(sink_).fileMode}, kCreateWhenMissing, &st);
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
  const std::uintmax_t limit = LogSinkRule(sink_).fileLimit;
  const auto passes = [&] { return size_ > 0 && size_ + again_.size() + bytes.size() > limit; };
  // Rare, so the name is looked at first: only the file this log writes is
  // moved aside, at the size it has now.
  if (passes() && StillOpen(true) && passes()) {
    Close();
    MoveLogFileAside(sink_, file_);
  }
  if (fd_ < 0) {
    result = Open();
    if (fd_ < 0) return result;
  }
  return WriteOut(std::move(bytes)) ? result : TLogAppendResult::Failed;
}

}  // namespace quorlen
