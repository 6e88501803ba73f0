/*
 * Turns the stop signals into something read from a descriptor; the blocking belongs before other
 * threads start, since they inherit the mask.
 */
#include "platform/stop_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

namespace quorlen {

namespace {

sigset_t StopSet() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int signal : kStopSignals) ::sigaddset(&set, signal);
  return set;
}

}  // namespace

int BlockStopSignalsIntoFd() {
  const sigset_t set = StopSet();
  // Made before the blocking, so a failure here leaves the mask untouched.
  const int fd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd < 0) return -1;
  if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int TakeStopSignal(int fd) {
  signalfd_siginfo info{};
  // One read takes one signal; with none pending it fails at once, giving 0.
  if (::read(fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
  return static_cast<int>(info.ssi_signo);
}

const char* StopSignalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "signal";
  }
}

}  // namespace quorlen
