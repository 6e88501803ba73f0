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

namespace quorlen {

namespace {

// Under its unit, standard error is the journal's stream (the service
// manager names it in JOURNAL_STREAM as "device:inode"), and the event log
// goes to the journal already: each event once there.
bool StandardErrorIsTheJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  struct stat st {};
  if (stream == nullptr || ::fstat(STDERR_FILENO, &st) != 0) return false;
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) == stream;
}

}  // namespace

void ServiceLog(TServiceLogLevel level, const std::string& text) {
  static std::mutex mutex;
  static const TEventSource source(KeyServiceProgramName);
  const TEventType type = level == TServiceLogLevel::Error     ? TEventType::Error
                          : level == TServiceLogLevel::Warning ? TEventType::Warning
                                                               : TEventType::Information;
  const std::string line = FormatDateTime("yyyy-mm-dd hh:nn:ss", LocalNow()) + " " +
                           KeyServiceProgramName + " " + EventTypeName(type) + ": " + text + "\n";
  static const bool journalOnly = StandardErrorIsTheJournal();
  std::lock_guard<std::mutex> lock(mutex);
  (void)source.Report(type, 0, 0, {text});
  if (journalOnly) return;
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace quorlen
