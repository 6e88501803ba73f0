// The stop signals told through a descriptor: each comes there, named, and
// none ends the process (SIGQUIT leaves no core dump).
#include "platform/stop_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <string>

namespace quorlen {
namespace {

TEST(StopSignalsTest, EachStopSignalIsToldThroughTheDescriptorAndEndsNothing) {
  sigset_t before;
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
  const int fd = BlockStopSignalsIntoFd();
  ASSERT_GE(fd, 0);
  const std::string names[] = {"SIGTERM", "SIGINT", "SIGHUP", "SIGQUIT"};
  int at = 0;
  for (const int signal : kStopSignals) {
    SCOPED_TRACE(signal);
    pollfd none{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&none, 1, 0), 0);
    ASSERT_EQ(::raise(signal), 0);
    pollfd told{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&told, 1, 5000), 1);
    EXPECT_EQ(TakeStopSignal(fd), signal);
    EXPECT_EQ(StopSignalName(signal), names[at++]);
  }
  EXPECT_EQ(TakeStopSignal(fd), 0);
  ::close(fd);
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);
}

}  // namespace
}  // namespace quorlen
