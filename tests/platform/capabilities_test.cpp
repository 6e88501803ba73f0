// A program that uses no capability lets go of whatever it was started with.
#include "platform/capabilities.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace quorlen {
namespace {

// The capability sets of this process as /proc tells them ("CapEff" ...).
std::string CapabilityLine(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0) return line.substr(name.size() + 1);
  }
  return "<none>";
}

TEST(CapabilitiesTest, EverySetIsEmptyAfterTheDrop) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, whose processes hold capabilities to drop";
  const pid_t child = ::fork();
  if (child == 0) {
    if (!DropAllCapabilities()) ::_exit(2);
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"}) {
      if (CapabilityLine(set) != "\t0000000000000000") ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a set kept a capability; 2: the drop failed";
}

}  // namespace
}  // namespace quorlen
