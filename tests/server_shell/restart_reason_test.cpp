// Why a server starts again: the entry an ending server hands the restart
// program, read back by the server it starts.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/loop/restart_reason.h"

namespace quorlen {
namespace {

TEST(RestartReasonTest, OnlyARestartOfTheStopTableIsHandedOn) {
  EXPECT_EQ(RestartedAfterEntry(TStopRoute::ProcessorRestart),
            "QUORLEN_RESTARTED_AFTER=the restart after a processor change");
  EXPECT_EQ(RestartedAfterEntry(TStopRoute::Restart),
            "QUORLEN_RESTARTED_AFTER=the restart after a card-data key change");
  for (const TStopWay& way : kStopWays) {
    if (way.route == TStopRoute::Restart || way.route == TStopRoute::ProcessorRestart) continue;
    EXPECT_EQ(RestartedAfterEntry(way.route), "") << way.name;
  }
}

TEST(RestartReasonTest, EachValueAnEndingServerHandsOnIsReadBack) {
  for (const TStopRoute route : {TStopRoute::Restart, TStopRoute::ProcessorRestart}) {
    const std::string entry = RestartedAfterEntry(route);
    const TStopWay* way = RestartWayOf(entry.c_str() + entry.find('=') + 1);
    ASSERT_NE(way, nullptr) << entry;
    EXPECT_EQ(way->route, route);
  }
}

// The variable is anyone's to set: nothing but a restart row's exact name is
// taken, and nothing of the value reaches the trace.
TEST(RestartReasonTest, AnyOtherValueIsNoReason) {
  const std::string longValue(100000, 'x');
  const char* hostile[] = {
      nullptr,
      "",
      "SIGTERM",
      "QorlnSrv /SHUTDOWN",
      "the end of the display",
      "the restart after a processor change\n",
      " the restart after a processor change",
      "the restart after a processor change; rm -rf /",
      "The Restart After A Processor Change",
      "the restart after a processor",
      "the restart after a processor change\r\nQuorlen Server Started",
      "\x01\x02\xff",
      longValue.c_str(),
  };
  for (const char* value : hostile) {
    EXPECT_EQ(RestartWayOf(value), nullptr) << (value == nullptr ? "(none)" : std::string(value).substr(0, 60));
  }
}

// Read once and taken out of the environment, so that nothing the server
// starts (a link server, the next restart program) inherits it.
TEST(RestartReasonTest, TheReasonIsTakenOutOfTheEnvironmentAndTraced) {
  struct Case {
    const char* value;
    std::string line;
  } cases[] = {
      {"the restart after a processor change",
       "Quorlen Server started again: the restart after a processor change ended the server that ran before"},
      {"the restart after a card-data key change",
       "Quorlen Server started again: the restart after a card-data key change ended the server that ran before"},
      {"SIGTERM", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(none)" : c.value);
    if (c.value == nullptr) {
      ::unsetenv(kRestartedAfterVariable);
    } else {
      ::setenv(kRestartedAfterVariable, c.value, 1);
    }
    TakeRestartReason();
    EXPECT_EQ(std::getenv(kRestartedAfterVariable), nullptr);
    EXPECT_EQ(RestartedAfterLine(), c.line);
  }
}

// A server the owner had stopped restarts stopped: only beside a restart's
// own entry, and only for the value the ending server writes; both entries
// are taken out of the environment.
TEST(RestartReasonTest, AServerTheOwnerStoppedRestartsStopped) {
  const std::vector<std::string> stopped = RestartEntries(TStopRoute::ProcessorRestart, true);
  ASSERT_EQ(stopped.size(), 2u);
  EXPECT_EQ(stopped[1], std::string(kRestartStoppedVariable) + "=1");
  EXPECT_EQ(RestartEntries(TStopRoute::Restart, false).size(), 1u);
  struct Case {
    const char* restart;
    const char* stopped;
    bool startsStopped;
  } cases[] = {
      {"the restart after a processor change", "1", true},
      {"the restart after a card-data key change", "1", true},
      {"the restart after a processor change", nullptr, false},
      {"the restart after a processor change", "yes", false},
      {nullptr, "1", false},
      {"SIGTERM", "1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.restart == nullptr ? "(none)" : c.restart) + " / " +
                 (c.stopped == nullptr ? "(none)" : c.stopped));
    if (c.restart == nullptr) {
      ::unsetenv(kRestartedAfterVariable);
    } else {
      ::setenv(kRestartedAfterVariable, c.restart, 1);
    }
    if (c.stopped == nullptr) {
      ::unsetenv(kRestartStoppedVariable);
    } else {
      ::setenv(kRestartStoppedVariable, c.stopped, 1);
    }
    TakeRestartReason();
    EXPECT_EQ(RestartedStopped(), c.startsStopped);
    EXPECT_EQ(std::getenv(kRestartedAfterVariable), nullptr);
    EXPECT_EQ(std::getenv(kRestartStoppedVariable), nullptr);
  }
  ::unsetenv(kRestartedAfterVariable);
  TakeRestartReason();
}

}  // namespace
}  // namespace quorlen
