/*
 * Suspends the process at a named point when a request file asks for it.
 */
#include "common/system/stop_points.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace quorlen {

void StopPoint(const char* point) {
  const char* file = std::getenv(kStopPointFileVariable);
  if (file == nullptr || *file == '\0') return;
  std::string program;
  std::string wanted;
  {
    std::ifstream in(file);
    if (!(in >> program >> wanted)) return;
  }
  // Compared before the unlink, so a request meant for another program or point stays in place for
  // it.
  if (program != program_invocation_short_name || wanted != point) return;
  // Only the one that removes the file stops: once.
  if (::unlink(file) != 0) return;
  (void)::raise(SIGSTOP);
}

}  // namespace quorlen
