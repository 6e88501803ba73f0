#include "platform/test_stop_point.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>

namespace quorlen {

void TestStopPoint(const char* step) {
  const char* wanted = std::getenv("QUORLEN_TEST_STOP_AT");
  if (wanted != nullptr && std::strcmp(wanted, step) == 0) (void)::raise(SIGSTOP);
}

}  // namespace quorlen
