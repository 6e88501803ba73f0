/*
 * Formats trace entries, appends them to the log file and moves a large file aside. Nothing is
 * kept open between calls. AppendLogFileLine writes its line as given, so a text with line breaks
 * has to pass through CleanLogText first or it would split the entry.
 */
#include "server/shell/server_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/text_helpers.h"
#include "platform/fd_io.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// The close comes first in the test so that the descriptor is released even after a failed write;
// its result counts because some file systems report a write error only then.
bool AppendBytes(const std::string& file, const std::string& bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, bytes);
  return ::close(fd) == 0 && ok;
}

}  // namespace

std::string CleanLogText(const std::string& text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : Trim(text)) {
    // Breaks inside the text are dropped without a space: "a", CR, LF, "b" becomes "ab".
    if (c != '\r' && c != '\n') clean += c;
  }
  if (clean == "~LINE~") clean.assign(kLogSeparatorWidth, '-');
  return clean;
}

std::string LogTimeText(const LocalDateTime& t) { return FormatDateTime("mm/dd hh:nn:ss", t); }

std::string LogFileLine(const LocalDateTime& t, const std::string& text) {
  return LogTimeText(t) + ":  " + text;
}

bool RotateLogFile(const std::string& path) {
  if (path.empty()) return false;
  const std::string file = MapPath(path);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    AppendBytes(file, "");
    return false;
  }
  // A file of exactly 10,000,000 bytes stays; one byte more moves it.
  if (static_cast<std::uintmax_t>(st.st_size) <= kLogFileRotateSize) return false;
  const std::string moved = file + FormatDateTime(" mm-dd-yyyy hh-nn-ss", LocalNow()) + ".log";
  if (::rename(file.c_str(), moved.c_str()) != 0) return false;
  AppendBytes(file, "");
  return true;
}

TLogAppendResult AppendLogFileLine(const std::string& path, const std::string& line) {
  const std::string file = MapPath(path);
  TLogAppendResult result = TLogAppendResult::Appended;
  if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), R_OK | W_OK) != 0) {
    struct stat st {};
    // The mask keeps the permission bits and drops the file type, so 0444 becomes 0644. Access is
    // then asked again, since owner bits alone do not prove that this process may write.
    if (::stat(file.c_str(), &st) != 0 || ::chmod(file.c_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR) != 0 ||
        ::access(file.c_str(), R_OK | W_OK) != 0) {
      return TLogAppendResult::NotWritable;
    }
    result = TLogAppendResult::MadeWritable;
  }
  if (!AppendBytes(file, line + "\r\n")) return TLogAppendResult::Failed;
  return result;
}

}  // namespace quorlen
