// The thread that sends the reversals due beside the request loop: nothing
// before the first nudge, a pass on each nudge once the gap after the last is
// over, a pass when a row left waiting may go, a pass that failed or raised
// leaves the runner running, a watch between passes brings one when asked,
// and its end stops a pass between tries and
// never waits for the idle moment.
#include "server/processing/due_reversal_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

bool Within(const std::function<bool()>& test, std::chrono::milliseconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!test()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

constexpr TDueReversalTiming kNoGaps{std::chrono::hours(1), 0ms, 0ms};

TEST(DueReversalRunner, NothingGoesBeforeTheFirstNudge) {
  std::atomic<int> passes{0};
  {
    const TDueReversalRunner runner([&](const std::atomic<bool>&) {
      ++passes;
      return true;
    }, kNoGaps);
  }
  EXPECT_EQ(passes.load(), 0);
}

// A pass that found the link down is followed by more on their own schedule
// (AfterAMissThePassesGoOnWithoutANudge).
TEST(DueReversalRunner, EachNudgeGivesAPassWhateverTheLastOneCameTo) {
  struct TCase {
    const char* name;
    std::function<bool()> outcome;
    int passesPerNudge;
  };
  const TCase cases[] = {
      {"reached", [] { return true; }, 1},
      {"raised", []() -> bool { throw std::runtime_error("database gone"); }, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> passes{0};
    {
      TDueReversalRunner runner(
          [&](const std::atomic<bool>&) {
            ++passes;
            return c.outcome();
          },
          kNoGaps);
      runner.Nudge();
      ASSERT_TRUE(Within([&] { return runner.Passes() == c.passesPerNudge; }));
      runner.Nudge();
      EXPECT_TRUE(Within([&] { return runner.Passes() == 2 * c.passesPerNudge; }));
    }
    // Without a gap a runner that kept going would have made many more.
    EXPECT_LE(passes.load(), 2 * c.passesPerNudge + 1);
  }
}

// After a try that met no host a nudge waits out the long gap, but a call a
// host has just answered brings the pass after the short one: the link is up.
TEST(DueReversalRunner, AnAnsweredCallEndsTheWaitAfterAMiss) {
  std::atomic<bool> hostUp{false};
  TDueReversalRunner runner([&](const std::atomic<bool>&) { return hostUp.load(); },
                            TDueReversalTiming{std::chrono::hours(1), std::chrono::hours(1), 0ms});
  runner.Nudge();
  ASSERT_TRUE(Within([&] { return runner.Passes() == 1; }));
  hostUp = true;
  runner.Nudge();  // waits out the hour after the miss
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(runner.Passes(), 1);
  runner.LinkAnswered();
  EXPECT_TRUE(Within([&] { return runner.Passes() == 2; }));
}

// After a pass that met no host the runner tries again on its own, a request
// or not, after waits that grow while the host stays away; once a pass
// reaches the host, none goes until the idle moment or a nudge.
TEST(DueReversalRunner, AfterAMissThePassesGoOnWithoutANudge) {
  std::atomic<bool> hostUp{false};
  TDueReversalRunner runner([&](const std::atomic<bool>&) { return hostUp.load(); },
                            TDueReversalTiming{std::chrono::hours(1), 10ms, 0ms});
  runner.Nudge();
  ASSERT_TRUE(Within([&] { return runner.Passes() >= 4; }));
  const int missed = runner.Passes();
  hostUp = true;
  // The pass under way may still have met none; the next one reaches the host.
  ASSERT_TRUE(Within([&] { return runner.Passes() >= missed + 1; }));
  std::this_thread::sleep_for(200ms);
  EXPECT_LE(runner.Passes(), missed + 2);
}

// A pass that left a row waiting out its pause (or its link's) tells when it
// may go: the next pass comes then, no nudge needed, never sooner than the
// short gap after a pass; with none waiting, only at the idle moment.
TEST(DueReversalRunner, ARowLeftWaitingGoesWhenItsPauseEndsWithoutANudge) {
  using Clock = std::chrono::steady_clock;
  std::atomic<bool> waiting{true};
  TDueReversalRunner runner([](const std::atomic<bool>&) { return true; },
                            TDueReversalTiming{std::chrono::hours(1), std::chrono::hours(1), 20ms},
                            [&]() -> std::optional<Clock::time_point> {
                              if (!waiting) return std::nullopt;
                              return Clock::now() + 30ms;
                            });
  runner.Nudge();
  ASSERT_TRUE(Within([&] { return runner.Passes() >= 3; }));
  waiting = false;
  const int passes = runner.Passes();
  std::this_thread::sleep_for(200ms);
  EXPECT_LE(runner.Passes(), passes + 1);
}

// What another program asks of the server between passes (a late answer
// KdrCom read, which may make a reversal due again) brings a pass as a nudge
// does; the watch is looked at while the runner waits, and nothing else
// brings one.
TEST(DueReversalRunner, TheWatchBringsAPassWithoutANudge) {
  std::atomic<bool> asked{false};
  std::atomic<int> looks{0};
  TDueReversalRunner runner([](const std::atomic<bool>&) { return true; },
                            TDueReversalTiming{std::chrono::hours(1), std::chrono::hours(1), 0ms, 5ms}, {}, [&] {
                              ++looks;
                              return asked.exchange(false);
                            });
  runner.Nudge();
  ASSERT_TRUE(Within([&] { return runner.Passes() == 1 && looks > 3; }));
  EXPECT_EQ(runner.Passes(), 1);
  asked = true;
  ASSERT_TRUE(Within([&] { return runner.Passes() == 2; }));
}

// The watch of a file looks from the start until a look finds the file
// unchanged since the one before, then only after the system tells a change
// of that file (written, or put in place by a rename), never of another file
// of its folder; where no change can be told (its folder missing) it looks
// all the time, as without a file. A window bounds the looks from above
// only: a loaded machine makes fewer.
TEST(DueReversalRunner, TheWatchOfAFileLooksOnlyAfterItChanged) {
  const testing::TempRoot root;
  const std::string file = root.File("History/tran.qdb");
  root.Write("History/tran.qdb", "rows");
  const struct {
    const char* name;
    std::function<void()> change;
    bool looks;
  } cases[] = {
      {"the file written in place", [&] { std::ofstream(file, std::ios::app) << "more rows"; }, true},
      {"the file put in place by a rename",
       [&] {
         root.Write("History/tran.new", "rows again");
         ASSERT_EQ(std::rename(root.File("History/tran.new").c_str(), file.c_str()), 0);
       },
       true},
      {"another file of its folder", [&] { std::ofstream(root.File("History/tran.qdb-journal")) << "pages"; }, false},
  };
  constexpr std::chrono::milliseconds kLookEvery{5};
  std::atomic<int> looks{0};
  TDueReversalRunner runner([](const std::atomic<bool>&) { return true; },
                            TDueReversalTiming{std::chrono::hours(1), std::chrono::hours(1), 0ms, kLookEvery}, {},
                            [&] {
                              ++looks;
                              return false;
                            },
                            file);
  runner.Nudge();
  ASSERT_TRUE(Within([&] { return runner.Passes() == 1 && looks >= 2; }));
  std::this_thread::sleep_for(40 * kLookEvery);
  EXPECT_LE(looks.load(), 3) << "looks while the file rests";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = looks.load();
    c.change();
    if (c.looks) {
      EXPECT_TRUE(Within([&] { return looks >= before + 2; }));
      const int after = looks.load();
      std::this_thread::sleep_for(40 * kLookEvery);
      EXPECT_LE(looks.load(), after + 1);
    } else {
      std::this_thread::sleep_for(40 * kLookEvery);
      EXPECT_LE(looks.load(), before + 1);
    }
  }

  std::atomic<int> blindLooks{0};
  TDueReversalRunner blind([](const std::atomic<bool>&) { return true; },
                           TDueReversalTiming{std::chrono::hours(1), std::chrono::hours(1), 0ms, kLookEvery}, {},
                           [&] {
                             ++blindLooks;
                             return false;
                           },
                           root.File("Missing/tran.qdb"));
  blind.Nudge();
  EXPECT_TRUE(Within([&] { return blindLooks > 10; }));
}

// Its end stops a pass before its next try, and does not wait out the gap
// after a miss nor the idle moment.
TEST(DueReversalRunner, ItsEndStopsThePassAndTheWait) {
  std::atomic<bool> inPass{false};
  std::atomic<bool> sawStop{false};
  {
    TDueReversalRunner runner(
        [&](const std::atomic<bool>& stopping) {
          inPass = true;
          while (!stopping) std::this_thread::sleep_for(1ms);
          sawStop = true;
          return true;
        },
        kNoGaps);
    runner.Nudge();
    ASSERT_TRUE(Within([&] { return inPass.load(); }));
  }
  EXPECT_TRUE(sawStop.load());
  {
    TDueReversalRunner runner([](const std::atomic<bool>&) { return false; },
                              {std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1)});
    runner.Nudge();
    ASSERT_TRUE(Within([&] { return runner.Passes() == 1; }));
    runner.Nudge();
  }
}

}  // namespace
}  // namespace quorlen
