#include "server/loop/shutdown_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "server/loop/stop_ways.h"

namespace quorlen {

namespace {

int g_pipe[2] = {-1, -1};

void OnSignal(int signal) {
  const int saved = errno;
  // Seen by a pass of the request loop between two requests, before the
  // main thread reads the pipe.
  NoteStopAsked(TStopRoute::Signal, signal);
  const char byte = 1;
  (void)!::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

int InstallShutdownSignals() {
  if (g_pipe[0] >= 0) return g_pipe[0];
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const TStopWay& way : kStopWays) {
    if (way.route == TStopRoute::Signal) ::sigaction(way.signal, &action, nullptr);
  }
  ::signal(SIGPIPE, SIG_IGN);
  return g_pipe[0];
}

void DrainShutdownSignals(int fd) {
  char buffer[64];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace quorlen
