#pragma once
// The system's audit log. Entries go to syslog (the journal) with the event
// source as the identifier; when QUORLEN_EVENTLOG_FILE names a file they go to
// that file instead, one line per entry, which is how tests read them back.
// Where syslog cannot be reached (no /dev/log, as in most containers) they are
// appended to $QUORLEN_ROOT/Logs/audit.log in the same layout, and the process
// says so once on standard error and to the warning sink, so that no entry is
// dropped without a word.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorlen {

inline constexpr const char* kEventLogFileVariable = "QUORLEN_EVENTLOG_FILE";

enum class TEventType : std::uint16_t { Error = 1, Warning = 2, Information = 4 };

struct TEventLogEntry {
  std::string time;  // "yyyy-mm-dd hh:nn:ss", local time
  std::string source;
  TEventType type = TEventType::Information;
  std::uint16_t category = 0;
  std::uint32_t eventId = 0;
  std::vector<std::string> strings;
};

// A registered event source; entries are written at once, nothing is buffered.
class TEventSource {
 public:
  explicit TEventSource(std::string source) : source_(std::move(source)) {}
  const std::string& Source() const { return source_; }
  // True when the entry was accepted by the log.
  bool Report(TEventType type, std::uint16_t category, std::uint32_t eventId,
              const std::vector<std::string>& strings) const;

 private:
  std::string source_;
};

// Whether an entry would reach the system log (or the file that tests name),
// rather than the fallback file of the root.
bool EventLogReachable();

// Opens the event source; null when the log cannot be reached.
std::unique_ptr<TEventSource> RegisterEventSource(const std::string& source);

// The entries of a file written through QUORLEN_EVENTLOG_FILE or of the
// fallback file, oldest first.
std::vector<TEventLogEntry> ReadEventLogFile(const std::string& path);

// $QUORLEN_ROOT/Logs/audit.log: where entries go when syslog cannot be reached.
std::string AuditFallbackPath();

// Receives the one warning of a process whose entries went to the fallback
// file (the server hands it to its trace log). Any thread.
void SetEventLogWarningSink(std::function<void(const std::string&)> sink);

// Takes `path` for the syslog socket ("" for the system's), and gives the
// fallback warning again.
void SetSyslogSocketForTesting(const std::string& path);

const char* EventTypeName(TEventType type);

}  // namespace quorlen
