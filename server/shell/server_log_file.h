#pragma once
// The server log file: one line per trace entry ("mm/dd hh:nn:ss", ":  ", the
// text, CR LF), appended and closed for each entry so that nothing is lost
// when the server dies, and moved aside at start-up once it has grown past
// ten million bytes so that it never fills the disk of a server that runs
// for months.
#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace quorlen {

inline constexpr std::uintmax_t kLogFileRotateSize = 10'000'000;
inline constexpr std::size_t kLogSeparatorWidth = 150;

// What a trace text looks like in the view and the file: trimmed, without CR
// and LF, and "~LINE~" as a line of dashes.
std::string CleanLogText(const std::string& text);

// "mm/dd hh:nn:ss".
std::string LogTimeText(const LocalDateTime& t);

// The file line without its CR LF.
std::string LogFileLine(const LocalDateTime& t, const std::string& text);

// Moves a log file above the limit to its name followed by
// " mm-dd-yyyy hh-nn-ss.log" and leaves an empty file under the old name;
// a missing file is created empty. `path` is as the settings write it.
// True when the file was moved.
bool RotateLogFile(const std::string& path);

enum class TLogAppendResult {
  Appended,
  MadeWritable,   // the file was read-only; it was made writable and the line appended
  NotWritable,    // read-only and could not be changed; nothing written
  Failed          // the file could not be created or written
};

// Appends the line and CR LF, creating the file when it is missing.
TLogAppendResult AppendLogFileLine(const std::string& path, const std::string& line);

}  // namespace quorlen
