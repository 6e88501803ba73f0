/*
 * Takes a named lock through one object and looks at it through others, first within one process
 * and then across a fork. IsHeld only looks, so the lock can still be taken after it.
 */
#include "platform/named_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

TEST_F(TempRootTest, LockIsExclusiveAndProbeNeverTakesIt) {
  const std::string name = "Global\\Quorlen Server Exclusive";
  EXPECT_FALSE(TNamedLock::IsHeld(name));
  TNamedLock first(name);
  ASSERT_TRUE(first.Acquire());
  EXPECT_TRUE(TNamedLock::IsHeld(name));
  TNamedLock second(name);
  EXPECT_FALSE(second.Acquire());
  first.Release();
  EXPECT_FALSE(TNamedLock::IsHeld(name));
  EXPECT_TRUE(second.Acquire());
}

TEST_F(TempRootTest, LockHeldByAnotherProcessIsReleasedWhenItDies) {
  const std::string name = "Global\\Quorlen Security";
  int ready[2];
  // The child lives until this pipe closes. It has to close its own copy of the write end first,
  // or its read would never see the end of the file.
  int finish[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(finish), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(finish[1]);
    // _exit runs no destructors, so it is the end of the process that frees this lock, not
    // Release.
    TNamedLock lock(name);
    const char ok = lock.Acquire() ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    char c;
    (void)!::read(finish[0], &c, 1);
    ::_exit(0);
  }
  ::close(finish[0]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  EXPECT_TRUE(TNamedLock::IsHeld(name));
  TNamedLock mine(name);
  EXPECT_FALSE(mine.Acquire());
  ::close(finish[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Looked at only after waitpid: closing the pipe merely lets the child go on to its end.
  EXPECT_FALSE(TNamedLock::IsHeld(name));
  EXPECT_TRUE(mine.Acquire());
}

}  // namespace
}  // namespace quorlen
