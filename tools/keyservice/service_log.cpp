#include "tools/keyservice/service_log.h"

#include <cstdio>
#include <mutex>

#include "common/crypto/encryption_key.h"
#include "platform/clock.h"
#include "platform/event_log.h"

namespace quorlen {

void ServiceLog(TServiceLogLevel level, const std::string& text) {
  static std::mutex mutex;
  static const TEventSource source(KeyServiceProgramName);
  const TEventType type = level == TServiceLogLevel::Error     ? TEventType::Error
                          : level == TServiceLogLevel::Warning ? TEventType::Warning
                                                               : TEventType::Information;
  const std::string line = FormatDateTime("yyyy-mm-dd hh:nn:ss", LocalNow()) + " " +
                           KeyServiceProgramName + " " + EventTypeName(type) + ": " + text + "\n";
  std::lock_guard<std::mutex> lock(mutex);
  (void)source.Report(type, 0, 0, {text});
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace quorlen
