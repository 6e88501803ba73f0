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
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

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
