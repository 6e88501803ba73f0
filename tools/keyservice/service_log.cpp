#include "tools/keyservice/service_log.h"

#include <cstdio>
#include <mutex>

#include "common/encryption_key.h"
#include "platform/clock.h"

namespace quorlen {

void ServiceLog(TServiceLogLevel level, const std::string& text) {
  static std::mutex mutex;
  const char* name = level == TServiceLogLevel::Error     ? "error"
                     : level == TServiceLogLevel::Warning ? "warning"
                                                          : "information";
  const std::string line = FormatDateTime("yyyy-mm-dd hh:nn:ss", LocalNow()) + " " +
                           KeyServiceProgramName + " " + name + ": " + text + "\n";
  std::lock_guard<std::mutex> lock(mutex);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace quorlen
