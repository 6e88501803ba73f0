#pragma once
// How a test of the real QorlnSrv asks it to stop by a way of the stop table
// (stop_ways.h) that comes from outside the server: the shutdown message of
// another process, a signal, the signal to the server and its link servers
// together, and the end of its display. Prepare before the server starts
// (the display's end wants the server on a virtual display of its own, a
// free one Xvfb takes itself), Ask while it works. The tray's Exit, its
// question, the session's end and the restart after a key change come from
// inside the server; the tests of the monitor and its form ask those.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "server/loop/stop_ways.h"
#include "tests/support/real_server.h"
#include "tests/support/virtual_desktop.h"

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
  static bool CanAsk(const TStopWay& way) {
    return way.route != TStopRoute::Display || TVirtualDisplay::Installed(TVirtualDisplay::TKind::Bare);
  }

  // Before the server starts: for the display's end, a virtual display, and
  // the programs started from now on shown on it; restored by RestorePlatform.
  void Prepare() {
    if (way_.route != TStopRoute::Display) return;
    display_ = std::make_unique<TVirtualDisplay>(TVirtualDisplay::TKind::Bare);
    ASSERT_FALSE(display_->Display().empty()) << "Xvfb told no display";
    ::setenv("DISPLAY", display_->Display().c_str(), 1);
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
          if (!asked_) {
            EXPECT_GT(signalled, 0u) << "no link server to signal";
          }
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
  // The X server ends, as at the end of the desktop session.
  void EndDisplay() {
    if (display_ != nullptr) display_->End();
  }

  TStopWay way_;
  std::unique_ptr<TVirtualDisplay> display_;
  bool asked_ = false;
};

}  // namespace quorlen::testing
