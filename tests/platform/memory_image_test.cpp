// The core limit at nothing, soft and hard, and the mark only where asked:
// looked at in a child of its own, which the call changes for good.
#include "platform/memory_image.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorlen {
namespace {

TEST(MemoryImageTest, TheCoreLimitIsNothingAndTheProcessUndumpableOnlyWhenAsked) {
  const struct {
    bool undumpable;
    int dumpable;  // PR_GET_DUMPABLE afterwards
  } cases[] = {{false, 1}, {true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.undumpable);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // As high as it may go first, as a shell's `ulimit -c unlimited` leaves it.
      rlimit limit{};
      ::getrlimit(RLIMIT_CORE, &limit);
      limit.rlim_cur = limit.rlim_max;
      ::setrlimit(RLIMIT_CORE, &limit);
      if (!KeepNoMemoryImage(c.undumpable).empty()) ::_exit(10);
      if (::getrlimit(RLIMIT_CORE, &limit) != 0 || limit.rlim_cur != 0 || limit.rlim_max != 0) ::_exit(11);
      ::_exit(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == c.dumpable ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // 10: a problem said; 11: the limit not 0 0; 12: the mark not as asked.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

}  // namespace
}  // namespace quorlen
