#include "server/loop/listener_port_file.h"

#include <cstdlib>
#include <string>

#include "platform/safe_file.h"

namespace quorlen {

void TellListenerPort(int port) {
  const char* file = std::getenv(kListenerPortFileVariable);
  if (file == nullptr || *file == '\0') return;
  // Nobody waits on a failed write but the test that asked, which then says so.
  (void)WriteFileAtomic(file, std::to_string(port) + "\n");
}

}  // namespace quorlen
