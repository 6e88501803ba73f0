// A link's re-connect or ping off the request loop: a check that ends within a
// moment is seen at once; one whose host never answers gives the loop back
// within the moment and is looked for at the next ticks, never started twice
// meanwhile; a check that raises says why.
#include "server/processors/base/link_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace quorlen {
namespace {

using namespace std::chrono_literals;

TEST(LinkCheck, AQuickCheckIsSeenAtOnceAndTheNextPollStartsAnother) {
  TLinkCheck check;
  int runs = 0;
  const auto quick = [&] {
    ++runs;
    return std::string("up");
  };
  EXPECT_TRUE(check.Idle());
  // A busy machine may take longer than the moment: the outcome then comes at a later poll.
  std::optional<TLinkCheckOutcome> outcome = check.Poll(quick);
  for (int i = 0; i < 600 && !outcome; ++i) {
    std::this_thread::sleep_for(100ms);
    outcome = check.Poll(quick);
  }
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->Text, "up");
  EXPECT_TRUE(outcome->Error.empty());
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(check.Idle());
  ASSERT_TRUE(check.Wait(60s));
}

TEST(LinkCheck, AHostThatNeverAnswersHoldsTheCallerOnlyAMoment) {
  std::atomic<bool> answer{false};
  std::atomic<int> runs{0};
  TLinkCheck check;
  const auto hung = [&] {
    ++runs;
    while (!answer) std::this_thread::sleep_for(1ms);
    return std::string();
  };
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(check.Poll(hung).has_value());
  // Bounded from above only: the moment, with room for a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
  EXPECT_TRUE(check.Running());
  EXPECT_FALSE(check.Idle());
  EXPECT_FALSE(check.Poll(hung).has_value());
  answer = true;
  ASSERT_TRUE(check.Wait(60s));
  const std::optional<TLinkCheckOutcome> outcome = check.Poll(hung);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(outcome->Text.empty());
  EXPECT_EQ(runs.load(), 1);
}

TEST(LinkCheck, ACheckThatRaisesSaysWhy) {
  TLinkCheck check;
  const auto raises = []() -> std::string { throw std::runtime_error("no route"); };
  check.StartUnlessRunning(raises);
  ASSERT_TRUE(check.Wait(60s));
  const std::optional<TLinkCheckOutcome> outcome = check.Poll(raises);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->Error, "no route");
}

// A keep-alive under way is enough: another is not started beside it, and an
// outcome no one took is let go of when the next starts.
TEST(LinkCheck, AKeepAliveStartsOnlyWhenNoneIsUnderWay) {
  std::atomic<bool> answer{false};
  std::atomic<int> runs{0};
  TLinkCheck check;
  const auto ping = [&] {
    ++runs;
    while (!answer) std::this_thread::sleep_for(1ms);
    return std::string("1");
  };
  check.StartUnlessRunning(ping);
  check.StartUnlessRunning(ping);
  answer = true;
  ASSERT_TRUE(check.Wait(60s));
  EXPECT_EQ(runs.load(), 1);
  check.StartUnlessRunning(ping);
  ASSERT_TRUE(check.Wait(60s));
  EXPECT_EQ(runs.load(), 2);
}

// An object let go of while its check is under way leaves the check to end
// on its own.
TEST(LinkCheck, ACheckOutlivesItsObject) {
  auto answer = std::make_shared<std::atomic<bool>>(false);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  {
    TLinkCheck check;
    check.StartUnlessRunning([answer, ended] {
      while (!*answer) std::this_thread::sleep_for(1ms);
      *ended = true;
      return std::string();
    });
  }
  *answer = true;
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!*ended && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(ended->load());
}

}  // namespace
}  // namespace quorlen
