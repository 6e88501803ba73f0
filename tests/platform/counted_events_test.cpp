// Events a local user can cause, counted: one line a minute for each source.
#include "platform/counted_events.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using TClock = TCountedEvents::TClock;

const TClock::time_point kStart{};

// The lines a stream of events gives: the key's first at once, then one a
// period with the count of what came since.
TEST(CountedEventsTest, AStormIsOneLineAPeriodWithItsCount) {
  const struct Case {
    const char* name;
    std::vector<std::chrono::milliseconds> at;  // the events' moments
    std::vector<std::uint64_t> lines;           // the counts of the lines written at once
    std::uint64_t tail;                         // what TakeDue gives after the last event's period (0: nothing)
    std::chrono::milliseconds lastLine;         // when the last line written at once was
  } cases[] = {
      {"one event", {0ms}, {1}, 0, 0ms},
      {"two within the period", {0ms, 10ms}, {1}, 1, 0ms},
      {"a thousand within the period", {}, {1}, 999, 0ms},
      {"the next after the period", {0ms, 59'999ms, 60'000ms}, {1, 2}, 0, 60'000ms},
      {"quiet for a period, then again", {0ms, 120'000ms}, {1, 1}, 0, 120'000ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCountedEvents counted(60s);
    EXPECT_FALSE(counted.NextDue());
    std::vector<std::chrono::milliseconds> at = c.at;
    if (at.empty()) {
      for (int i = 0; i < 1000; ++i) at.push_back(std::chrono::milliseconds(i));
    }
    std::vector<std::uint64_t> lines;
    for (const auto moment : at) {
      std::string key = "refused 1234";
      std::uint64_t count = 0;
      if (counted.Count(key, kStart + moment, count)) lines.push_back(count);
      EXPECT_EQ(key, "refused 1234");
    }
    EXPECT_EQ(lines, c.lines);
    // The next due moment: the period's end since the last line.
    EXPECT_EQ(counted.NextDue(), kStart + c.lastLine + 60s);
    // Nothing is due before the period since the last line is over.
    EXPECT_TRUE(counted.TakeDue(kStart + at.back() + 1ms).empty());
    const auto due = counted.TakeDue(kStart + at.back() + 60s);
    if (c.tail == 0) {
      EXPECT_TRUE(due.empty());
    } else {
      ASSERT_EQ(due.size(), 1u);
      EXPECT_EQ(due[0].key, "refused 1234");
      EXPECT_EQ(due[0].count, c.tail);
    }
    // Taken once: nothing more is due, and the quiet key is forgotten, so
    // its next event is written at once.
    EXPECT_TRUE(counted.TakeDue(kStart + at.back() + 180s).empty());
    EXPECT_FALSE(counted.NextDue());
    std::string key = "refused 1234";
    std::uint64_t count = 0;
    EXPECT_TRUE(counted.Count(key, kStart + at.back() + 181s, count));
    EXPECT_EQ(count, 1u);
  }
}

TEST(CountedEventsTest, EachSourceHasItsOwnLineAndTheKeysAreBounded) {
  TCountedEvents counted(60s, 3);
  std::uint64_t count = 0;
  for (const char* source : {"a", "b", "c"}) {
    std::string key = source;
    EXPECT_TRUE(counted.Count(key, kStart, count)) << source;
    EXPECT_EQ(key, source);
  }
  // Sources beyond the bound share one key: one line for all of them.
  std::string key = "d";
  EXPECT_TRUE(counted.Count(key, kStart, count));
  EXPECT_EQ(key, TCountedEvents::kOthers);
  key = "e";
  EXPECT_FALSE(counted.Count(key, kStart + 1ms, count));
  EXPECT_EQ(key, TCountedEvents::kOthers);
  key = "a";
  EXPECT_FALSE(counted.Count(key, kStart + 2ms, count));
  const auto due = counted.TakeDue(kStart + 60s);
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0].key, "a");
  EXPECT_EQ(due[0].count, 1u);
  EXPECT_EQ(due[1].key, TCountedEvents::kOthers);
  EXPECT_EQ(due[1].count, 1u);
}

}  // namespace
}  // namespace quorlen
