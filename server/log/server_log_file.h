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

#include "platform/clock.h"
#include "platform/log_file_appender.h"
#include "platform/logged_text.h"

namespace quorlen {

inline constexpr std::uintmax_t kLogFileRotateSize = LogSinkRule(TLogSink::ServerTrace).fileLimit;
inline constexpr std::size_t kKeptRotatedLogFiles = LogSinkRule(TLogSink::ServerTrace).keptFiles;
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

// Appends the line and CR LF, creating the file when it is missing; a file
// that the line would take past the limit is moved aside first.
TLogAppendResult AppendLogFileLine(const std::string& path, const std::string& line);

}  // namespace quorlen
