#include "tools/keyservice/service_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "common/crypto/encryption_key.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/logged_text.h"

namespace quorlen {

bool IsTheJournal(int fd) {
  const char* stream = std::getenv("JOURNAL_STREAM");
  struct stat st {};
  if (stream == nullptr || ::fstat(fd, &st) != 0) return false;
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) == stream;
}

void ServiceLog(TServiceLogLevel level, const std::string& text) {
  static std::mutex mutex;
  static const TEventSource source(KeyServiceProgramName);
  const TEventType type = level == TServiceLogLevel::Error     ? TEventType::Error
                          : level == TServiceLogLevel::Warning ? TEventType::Warning
                                                               : TEventType::Information;
  // A peer's words the service quotes are masked and bounded like every log's.
  const std::string line = FormatDateTime("yyyy-mm-dd hh:nn:ss", LocalNow()) + " " +
                           KeyServiceProgramName + " " + EventTypeName(type) + ": " +
                           LoggedLine(TLogSink::KeyServiceLog, text) + "\n";
  // Under its unit the event log goes to the journal already: each event once there.
  static const bool journalOnly = IsTheJournal(STDERR_FILENO);
  std::lock_guard<std::mutex> lock(mutex);
  // Its own words first: whatever the event log has to say of itself (no
  // system log, no root for its file) comes after them.
  if (!journalOnly) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
  (void)source.Report(type, 0, 0, {text});
}

}  // namespace quorlen
