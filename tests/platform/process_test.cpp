#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

TEST_F(TempRootTest, ArgumentsReachTheProgramAsTheyStandWithoutAShell) {
  const TCapturedRun run = RunCaptured({"/usr/bin/printf", "[%s]", "$(id); rm -rf x", "a b"}, {},
                                       std::chrono::seconds(10));
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "[$(id); rm -rf x][a b]");
}

TEST_F(TempRootTest, CapturedRunFeedsLargeInputAndKillsAHelperPastItsLimit) {
  const std::string input(1 << 20, 'q');
  const TCapturedRun cat = RunCaptured({"/bin/cat"}, input, std::chrono::seconds(10));
  EXPECT_EQ(cat.exitCode, 0);
  EXPECT_EQ(cat.out.size(), input.size());

  const TCapturedRun slow = RunCaptured({"/bin/sleep", "10"}, {}, std::chrono::milliseconds(100));
  EXPECT_TRUE(slow.timedOut);
  EXPECT_EQ(slow.exitCode, -1);

  const TCapturedRun missing = RunCaptured({"/no/such/program"}, {}, std::chrono::seconds(1));
  EXPECT_FALSE(missing.started);
}

// A caller that waits with its windows open gets its message pump run, and a
// helper that closes its output but goes on is still ended at the limit.
TEST_F(TempRootTest, CapturedRunCanPumpMessagesAndEndsAHelperThatClosedItsOutput) {
  int pumped = 0;
  SetMessagePump([&] { ++pumped; });
  const TCapturedRun quiet = RunCaptured({"/bin/sleep", "10"}, {}, std::chrono::milliseconds(100));
  EXPECT_EQ(pumped, 0);
  const TCapturedRun waited = RunCaptured({"/bin/sh", "-c", "sleep 0.2; echo done"}, {},
                                          std::chrono::seconds(10), true);
  SetMessagePump(nullptr);
  EXPECT_TRUE(quiet.timedOut);
  EXPECT_EQ(waited.out, "done\n");
  EXPECT_EQ(waited.exitCode, 0);
  EXPECT_GT(pumped, 1);

  const TCapturedRun closed = RunCaptured({"/bin/sh", "-c", "exec >&- 2>&-; sleep 10"}, {},
                                          std::chrono::milliseconds(200));
  EXPECT_TRUE(closed.timedOut);
  EXPECT_EQ(closed.exitCode, -1);
}

// A helper that refuses its input (a print queue that is gone) ends before
// reading it; the write into its closed pipe must not end this program.
TEST_F(TempRootTest, HelperThatEndsWithoutReadingItsInputIsNoSignalToTheCaller) {
  ASSERT_EQ(::signal(SIGPIPE, SIG_DFL), SIG_DFL);
  const TCapturedRun refusing =
      RunCaptured({"/bin/sh", "-c", "exec 0<&-; echo refused >&2; exit 3"}, std::string(1 << 20, 'q'),
                  std::chrono::seconds(10));
  EXPECT_TRUE(refusing.started);
  EXPECT_FALSE(refusing.timedOut);
  EXPECT_EQ(refusing.exitCode, 3);
  EXPECT_EQ(refusing.err, "refused\n");
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST_F(TempRootTest, StartedProgramGetsOnlyTheStandardDescriptorsAndItsWorkingFolder) {
  const int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(leaked, 0);
  const TCapturedRun run = RunCaptured({"/bin/ls", "/proc/self/fd"}, {}, std::chrono::seconds(10));
  ::close(leaked);
  EXPECT_EQ(run.out, "0\n1\n2\n3\n");  // 3 is ls's own listing of the folder

  // The child waits for a line on a named pipe that only the first pump of
  // the wait writes, so it cannot end before the wait has pumped once.
  ASSERT_TRUE(ForceDirectories(root_.File("work")));
  ASSERT_EQ(::mkfifo(root_.File("work/go").c_str(), 0600), 0);
  const int go = ::open(root_.File("work/go").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(go, 0);
  int error = 0;
  const pid_t pid =
      SpawnProcess({"/bin/sh", "-c", "pwd > here.txt; read line < go; exit 3"}, root_.File("work"), error);
  ASSERT_GT(pid, 0);
  int pumped = 0;
  SetMessagePump([&] {
    if (++pumped == 1) { EXPECT_EQ(::write(go, "\n", 1), 1); }
  });
  EXPECT_EQ(WaitForProcess(pid), 3);
  SetMessagePump(nullptr);
  ::close(go);
  EXPECT_GT(pumped, 0);
  EXPECT_EQ(root_.Read("work/here.txt"), root_.File("work") + "\n");

  EXPECT_EQ(SpawnProcess({"/no/such/program"}, {}, error), -1);
  EXPECT_EQ(error, ENOENT);
}

// An entry added for a detached program goes over the caller's own of the
// same name; the rest of the caller's environment is the program's, and the
// caller's own is left as it was.
TEST_F(TempRootTest, ADetachedProgramGetsTheEntriesAddedOverTheCallersEnvironment) {
  ::setenv("QUORLEN_TEST_ADDED", "the caller's", 1);
  ::setenv("QUORLEN_TEST_KEPT", "kept", 1);
  const std::string out = root_.File("env.txt");
  const std::string done = root_.File("env.done");
  ASSERT_TRUE(StartDetached({"/bin/sh", "-c",
                             "printf '%s|%s|%s' \"$QUORLEN_TEST_ADDED\" \"$QUORLEN_TEST_KEPT\" \"$QUORLEN_TEST_NEW\" > "
                             "\"$0\"; : > \"$1\"",
                             out, done},
                            {}, {"QUORLEN_TEST_ADDED=added", "QUORLEN_TEST_NEW=new=value"}));
  for (int i = 0; i < 1000 && ::access(done.c_str(), F_OK) != 0; ++i) ::usleep(10000);
  EXPECT_EQ(root_.Read("env.txt"), "added|kept|new=value");
  EXPECT_STREQ(std::getenv("QUORLEN_TEST_ADDED"), "the caller's");
  EXPECT_EQ(std::getenv("QUORLEN_TEST_NEW"), nullptr);
  ::unsetenv("QUORLEN_TEST_ADDED");
  ::unsetenv("QUORLEN_TEST_KEPT");
}

TEST(ProcessTest, OwnExecutableIsTheRunningTestProgram) {
  EXPECT_EQ(OwnExecutablePath(), OwnExecutableFolder() + "/platform_tests");
}

}  // namespace
}  // namespace quorlen
