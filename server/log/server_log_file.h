#pragma once
// The server log file: one line per trace entry ("mm/dd hh:nn:ss", ":  ", the
// text, CR LF), each written through to the file at once, or with the other
// lines of a batch of requests (log_batch.h), so that little is lost when the
// server dies. So that it never fills the disk of a server that runs
// for months, it is moved aside once it has grown past ten million bytes (at
// start-up, and while the server runs before a line would take it past that
// size), and only the ten newest files moved aside are kept.
#include <cstdint>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/log_follow.h"
#include "platform/logged_text.h"

namespace quorlen {

inline constexpr std::uintmax_t kLogFileRotateSize = LogSinkRule(TLogSink::ServerTrace).fileLimit;
inline constexpr std::size_t kKeptRotatedLogFiles = 10;
inline constexpr std::size_t kLogSeparatorWidth = 150;

// What a trace text looks like in the view and the file: trimmed, without CR
// and LF, and "~LINE~" as a line of dashes.
std::string CleanLogText(const std::string& text);

inline constexpr const char* kLogTimeFormat = "mm/dd hh:nn:ss";

// "mm/dd hh:nn:ss".
std::string LogTimeText(const LocalDateTime& t);
// The same of the clock's time now.
std::string LogTimeTextNow();

// The file line without its CR LF; the second form takes LogTimeText's text.
std::string LogFileLine(const LocalDateTime& t, const std::string& text);
std::string LogFileLine(const std::string& timeText, const std::string& text);

// Moves a log file above the limit to its name followed by
// " mm-dd-yyyy hh-nn-ss.log" (" (2)" and so on before ".log" when a file of
// that name is already there) and leaves an empty file under the old name;
// a missing file is created empty. `path` is as the settings write it.
// True when the file was moved.
bool RotateLogFile(const std::string& path);

// Removes all but the ten newest files moved aside from the log file `file`
// (a path on this machine), newest by the time in their names.
void RemoveOldRotatedLogFiles(const std::string& file);

enum class TLogAppendResult {
  Appended,
  MadeWritable,   // the file was read-only; it was made writable and the line appended
  NotWritable,    // read-only and could not be changed; nothing written
  Failed          // the file could not be created or written
};

// Appends the line and CR LF, creating the file when it is missing; a file
// that the line would take past the limit is moved aside first.
TLogAppendResult AppendLogFileLine(const std::string& path, const std::string& line);

// AppendLogFileLine for a stream of lines: the file stays open between lines
// and is opened again when its name changes, when it was moved aside, or when
// the file under its name is no longer the one open (moved, deleted or
// replaced). The name is looked at once a second at most, and lines written
// meanwhile into a file that was removed are written again into the new one
// (log_follow.h), so that none is lost.
class TLogFileAppender {
 public:
  // The monotonic clock unless a test gives its own.
  explicit TLogFileAppender(TLogFollow::Clock clock = {}) : follow_(std::move(clock)) {}
  // Lines that went into a file removed since the last look are written again first.
  ~TLogFileAppender();
  TLogFileAppender(const TLogFileAppender&) = delete;
  TLogFileAppender& operator=(const TLogFileAppender&) = delete;

  TLogAppendResult Append(const std::string& path, const std::string& line);
  // Whole lines, each ended by CR LF, as one append: checked and moved aside
  // as one line is.
  TLogAppendResult AppendLines(const std::string& path, std::string lines);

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

  std::string path_;  // as the settings write it
  std::string file_;  // the path on this machine
  int fd_ = -1;
  std::uintmax_t size_ = 0;  // of the open file, as far as known
  TLogFollow follow_;
  std::string again_;  // lines of a removed file still to be written again
};

}  // namespace quorlen
