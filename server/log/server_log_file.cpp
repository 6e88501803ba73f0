/*
 * Turns trace text into log lines and moves a grown log file aside. A text passes through
 * CleanLogText, then LogFileLine puts the time before it; the line end is left to the caller.
 * RotateLogFile maps the path once and uses the result for the size check and the move.
 */
#include "server/log/server_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/base/text_helpers.h"
#include "platform/fd_io.h"
#include "platform/log_stamp.h"
#include "platform/rotated_log_files.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

bool AppendBytes(const std::string& file, const std::string& bytes) {
  const int fd = OpenForAppend(file, LogSinkRule(TLogSink::ServerTrace).fileMode);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, bytes);
  // Close runs even after a failed write, so the descriptor is not leaked, and its own failure
  // counts too.
  return ::close(fd) == 0 && ok;
}

}  // namespace

void RemoveOldRotatedLogFiles(const std::string& file) { RemoveOldRotatedFiles(file, kKeptRotatedLogFiles); }

std::string CleanLogText(const std::string& text) {
  std::string clean = Trim(text);
  // Dropped without a blank: "a\r\nb" becomes "ab".
  std::erase_if(clean, [](char c) { return c == '\r' || c == '\n'; });
  if (clean == "~LINE~") clean.assign(kLogSeparatorWidth, '-');
  return clean;
}

std::string LogTimeText(const LocalDateTime& t) { return FormatDateTime(kLogTimeFormat, t); }

std::string LogTimeTextNow() {
  // Each thread has its own stamp, so none is shared.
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
  // A file exactly at the limit stays; one byte more moves it.
  if (static_cast<std::uintmax_t>(st.st_size) <= kLogFileRotateSize) return false;
  return MoveLogFileAside(TLogSink::ServerTrace, file);
}

TLogAppendResult AppendLogFileLine(const std::string& path, const std::string& line) {
  TLogFileAppender appender;
  return appender.Append(path, line);
}

}  // namespace quorlen
