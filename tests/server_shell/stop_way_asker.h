#pragma once
// How a test of the real QorlnSrv asks it to stop by a way of the stop table
// (stop_ways.h) that comes from outside the server: the shutdown message of
// another process, a signal, the signal to the server and its link servers
// together, and the end of its display. Prepare before the server starts
// (the display's end wants the server on a virtual display of its own, a
// free one Xvfb takes itself), Ask while it works. The tray's Exit, its
// question, the session's end and the restart after a key change come from
// inside the server; the tests of the monitor and its form ask those.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "server/loop/stop_ways.h"
#include "tests/support/real_server.h"

extern char** environ;

namespace quorlen::testing {

class TStopWayAsker {
 public:
  explicit TStopWayAsker(const TStopWay& way) : way_(way) {}
  ~TStopWayAsker() {
    EndDisplay();
    RestorePlatform();
  }
  TStopWayAsker(const TStopWayAsker&) = delete;
  TStopWayAsker& operator=(const TStopWayAsker&) = delete;

  static bool FromOutside(const TStopWay& way) {
    return way.route == TStopRoute::Message || way.route == TStopRoute::Signal ||
           way.route == TStopRoute::LinkServers || way.route == TStopRoute::Display;
  }
  static bool CanAsk(const TStopWay& way) { return way.route != TStopRoute::Display || XvfbInstalled(); }

  // Before the server starts: for the display's end, a virtual display, and
  // the programs started from now on shown on it; restored by RestorePlatform.
  void Prepare() {
    if (way_.route != TStopRoute::Display) return;
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const std::string fd = std::to_string(told[1]);
    const char* argv[] = {kXvfb, "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawn(&display_, kXvfb, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(told[1]);
    ASSERT_EQ(spawned, 0);
    // Xvfb tells the display it took once it takes clients.
    std::string number;
    pollfd ready{told[0], POLLIN, 0};
    while (::poll(&ready, 1, static_cast<int>(Stretched(std::chrono::seconds(30)).count())) == 1) {
      char c = 0;
      if (::read(told[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(told[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb told no display";
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  }

  // Once the server has started: the programs started later run headless again.
  static void RestorePlatform() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("DISPLAY");
  }

  // Asks the stop of `server` (the program `program`) as its way does.
  void Ask(pid_t server, const std::string& program, const std::string& shutdownOutput) {
    switch (way_.route) {
      case TStopRoute::Signal:
        ASSERT_EQ(::kill(server, way_.signal), 0);
        return;
      case TStopRoute::LinkServers:
        // As a logout or the service manager's kill of the whole unit: at once.
        {
          std::size_t signalled = 0;
          ASSERT_EQ(::kill(server, way_.signal), 0);
          for (const char* link : {"KdrCom", "FennickCom"}) {
            for (const pid_t pid : ProgramsOfThisRoot(link)) signalled += ::kill(pid, way_.signal) == 0;
          }
          // The first ask comes while a link server holds the call.
          if (!asked_) { EXPECT_GT(signalled, 0u) << "no link server to signal"; }
          asked_ = true;
        }
        return;
      case TStopRoute::Display:
        EndDisplay();
        return;
      case TStopRoute::Message:
        EXPECT_EQ(WaitExit(Start({program, "/SHUTDOWN"}, shutdownOutput)), 0);
        return;
      default:
        FAIL() << way_.name << " is not asked from outside the server";
    }
  }

 private:
  static constexpr const char* kXvfb = "/usr/bin/Xvfb";
  static bool XvfbInstalled() { return ::access(kXvfb, X_OK) == 0; }

  // The X server ends, as at the end of the desktop session.
  void EndDisplay() {
    if (display_ <= 0) return;
    ::kill(display_, SIGTERM);
    ::waitpid(display_, nullptr, 0);
    display_ = -1;
  }

  TStopWay way_;
  pid_t display_ = -1;
  bool asked_ = false;
};

}  // namespace quorlen::testing
