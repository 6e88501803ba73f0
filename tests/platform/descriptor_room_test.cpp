// Room made in the table of descriptors: as much as asked for, no more than
// the process's limit allows, and no descriptor left open for it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fd_io.h"

namespace quorlen {
namespace {

// The size of the calling process's table ("FDSize:"); -1 when not shown.
long TableSize() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("FDSize:", 0) == 0) return std::stol(line.substr(7));
  }
  return -1;
}

long OpenDescriptors() {
  long count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// Runs `check` in a child process (its limit and table its own); its exit status.
template <typename TCheck>
int InChild(TCheck check) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(check());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(DescriptorRoom, TheTableHoldsWhatWasAskedWithinTheLimitAndNothingStaysOpen) {
  if (TableSize() < 0) GTEST_SKIP() << "no FDSize in /proc/self/status";
  struct Case {
    int asked;
    rlim_t limit;
    long least;  // the table's size at least (0: as it was)
    long most;   // and at most (0: as it was)
  };
  for (const Case& c : {Case{1024, 4096, 1024, 4096}, Case{1024, 300, 300, 512}, Case{0, 4096, 0, 0},
                        Case{-5, 4096, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.asked) + " asked, limit " + std::to_string(c.limit));
    const int status = InChild([&] {
      rlimit limit{};
      if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 10;
      limit.rlim_cur = std::min(c.limit, limit.rlim_max);
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 11;
      const long before = OpenDescriptors();
      const long sizeBefore = TableSize();
      ReserveDescriptorRoom(c.asked);
      if (OpenDescriptors() != before) return 12;
      const long size = TableSize();
      if (size < (c.least > 0 ? c.least : sizeBefore)) return 13;
      if (size > (c.most > 0 ? c.most : sizeBefore)) return 14;
      return 0;
    });
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
}  // namespace quorlen
