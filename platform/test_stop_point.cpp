#include "platform/test_stop_point.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace quorlen {

namespace {

// The stop `file` asks of this program at this step, taken: only the
// process that removes the file stops.
bool TakeStopOf(const std::string& file, const char* step) {
  std::string program;
  std::string wanted;
  {
    std::ifstream in(file);
    if (!(in >> program >> wanted)) return false;
  }
  return program == program_invocation_short_name && wanted == step && ::unlink(file.c_str()) == 0;
}

bool TakeStopOfFile(const char* step) {
  const char* file = std::getenv(kTestStopPointFileVariable);
  if (file == nullptr || *file == '\0') return false;
  return TakeStopOf(file, step) || TakeStopOf(std::string(file) + "." + program_invocation_short_name, step);
}

}  // namespace

void TestStopPoint(const char* step) {
  const char* wanted = std::getenv("QUORLEN_TEST_STOP_AT");
  if ((wanted != nullptr && std::strcmp(wanted, step) == 0) || TakeStopOfFile(step)) (void)::raise(SIGSTOP);
}

}  // namespace quorlen
