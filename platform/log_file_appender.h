#pragma once
// A log file of the table of logs (logged_text.h) kept within its bound: so
// that it never fills the disk of a program that runs for months, it is
// moved aside before an append would take it past its sink's size ("txrx.log
// mm-dd-yyyy hh-nn-ss.log", rotated_log_files.h), and only the sink's number
// of files moved aside is kept. The server's trace, the link servers' traffic
// log, low-level trace and error log all append through this one class.
#include <cstdint>
#include <string>
#include <utility>

#include "platform/log_follow.h"
#include "platform/logged_text.h"

namespace quorlen {

enum class TLogAppendResult {
  Appended,
  MadeWritable,   // the file was read-only; it was made writable and the line appended
  NotWritable,    // read-only and could not be changed; nothing written
  Failed          // the file could not be created or written
};

// Moves the log file `file` (a path on this machine) of `sink` to the name
// RotatedLogName gives, leaves an empty file under the old name and removes
// all but the sink's kept files moved aside. True when the file was moved.
bool MoveLogFileAside(TLogSink sink, const std::string& file);

// Appends to a log file kept open between appends, opened again when its
// name changes, when it was moved aside, or when the file under its name is
// no longer the one open (moved, deleted or replaced). The name is looked at
// once a second at most, and what was written meanwhile into a file that was
// removed is written again into the new one (log_follow.h), so that none is
// lost. Not shared between threads without a lock of the caller's.
class TLogFileAppender {
 public:
  // The server's trace; the monotonic clock unless a test gives its own.
  explicit TLogFileAppender(TLogFollow::Clock clock = {}) : TLogFileAppender(TLogSink::ServerTrace, std::move(clock)) {}
  explicit TLogFileAppender(TLogSink sink, TLogFollow::Clock clock = {});
  // What went into a file removed since the last look is written again first.
  ~TLogFileAppender();
  TLogFileAppender(const TLogFileAppender&) = delete;
  TLogFileAppender& operator=(const TLogFileAppender&) = delete;

  // The line and CR LF; `path` as the settings write it.
  TLogAppendResult Append(const std::string& path, const std::string& line);
  // Bytes as they are (whole lines, or a log's own entries), as one append:
  // checked and moved aside as one line is. A single append larger than the
  // bound goes whole into a file of its own.
  TLogAppendResult AppendLines(const std::string& path, std::string bytes);

 private:
  // Looks at the name when due (or `now`): false when the open file is no
  // longer the one under it (it is closed then).
  bool StillOpen(bool now);
  TLogAppendResult Open();
  void Close();
  // Before the file is left for good: lines that went into it after it was
  // removed go into the file under its name.
  void Settle();
  // Writes the lines of a removed file still to be written again, then
  // `line`; false (closed) on a failure, the former kept for the next line.
  bool WriteOut(std::string line);

  TLogSink sink_;
  std::string path_;  // as the settings write it
  std::string file_;  // the path on this machine
  int fd_ = -1;
  std::uintmax_t size_ = 0;  // of the open file, as far as known
  TLogFollow follow_;
  std::string again_;  // lines of a removed file still to be written again
};

}  // namespace quorlen
