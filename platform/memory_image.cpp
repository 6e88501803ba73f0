#include "platform/memory_image.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "platform/test_stop_point.h"

namespace quorlen {

namespace {

bool LimitIsNothing() {
  rlimit now{};
  return ::getrlimit(RLIMIT_CORE, &now) == 0 && now.rlim_cur == 0 && now.rlim_max == 0;
}

}  // namespace

std::string KeepNoMemoryImage(bool undumpable) {
  const rlimit nothing{0, 0};
  std::string problem;
  // Lowering a limit needs no privilege; a sandbox that refuses the call
  // (a unit's system-call filter) is seen to have set it already, or not.
  const int refused = ::setrlimit(RLIMIT_CORE, &nothing) == 0 ? 0 : errno;
  if (refused != 0 && !LimitIsNothing()) {
    problem = std::string("its core limit cannot be set to 0: ") + std::strerror(refused) +
              "; the process is marked undumpable instead";
    undumpable = true;
  }
  if (undumpable) (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  TestStopPoint(kStepMemoryImageClosed);
  return problem;
}

}  // namespace quorlen
