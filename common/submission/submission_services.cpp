/*
 * Binds the machine's clock, wait and file read to the hooks; serverRunning stays empty and the
 * other members keep the defaults of the struct.
 */
#include "common/submission/submission_services.h"

#include <thread>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/system_root.h"

namespace quorlen {

TSubmissionServices DefaultSubmissionServices() {
  TSubmissionServices services;
  services.now = MonotonicNow;
  services.wait = [](std::chrono::milliseconds time) {
    // Messages run once, before the sleep; none are pumped during it.
    PumpMessages();
    std::this_thread::sleep_for(time);
  };
  services.readFile = [](const std::string& path, std::string& bytes) { return ReadWholeFile(path, bytes); };
  return services;
}

}  // namespace quorlen
