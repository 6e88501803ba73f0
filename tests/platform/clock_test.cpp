#include "platform/clock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

#include "tests/support/program_clock.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

TEST(Clock, FixedClockAndDatePatterns) {
  testing::FixClock(2026, 3, 7, 9, 5, 4);
  const LocalDateTime now = LocalNow();
  EXPECT_EQ(now.year, 2026);
  EXPECT_EQ(now.weekday, 6);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd_hh_nn_ss", now), "2026-03-07_09_05_04");
  EXPECT_EQ(FormatDateTime("mm/dd hh:nn:ss", now), "03/07 09:05:04");
  EXPECT_EQ(FormatDateTime("yymmdd", now), "260307");
  EXPECT_EQ(FormatDateTime("m/d/yyyy 'at' h:n", now), "3/7/2026 at 9:5");
  ResetClockForTesting();
  EXPECT_GT(LocalNow().year, 2020);
}

TEST(Clock, FromLocalNormalisesOverflowingDays) {
  LocalDateTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 32;
  const LocalDateTime next = ToLocal(FromLocal(t));
  EXPECT_EQ(next.year, 2027);
  EXPECT_EQ(next.month, 1);
  EXPECT_EQ(next.day, 1);
}

LocalDateTime At(int hour, int minute, int second) { return testing::LocalTime(2030, 6, 3, hour, minute, second); }

std::string Shown() { return FormatDateTime("yyyy-mm-dd hh:nn", LocalNow()); }

TEST(Clock, AProgramsClockFollowsTheTestClockFileOnlyWhenItIsTheUsersOwn) {
  testing::TempRoot root;
  // Read before the variable is set: the clock is the system's, and the
  // variable set afterwards still counts.
  EXPECT_NE(LocalNow().year, 2030);
  std::optional<testing::ProgramClock> clock(std::in_place, root);
  ASSERT_TRUE(clock->Set(At(12, 0, 0)));
  EXPECT_EQ(Shown(), "2030-06-03 12:00");
  // It runs forward from the time it shows.
  const TimePoint first = Now();
  EXPECT_GE(Now(), first);
  // A new time: the clock jumps.
  ASSERT_TRUE(clock->Set(At(12, 59, 30)));
  EXPECT_EQ(Shown(), "2030-06-03 12:59");
  // A clock set in process comes first.
  testing::FixClock(2031, 1, 2);
  EXPECT_EQ(Shown(), "2031-01-02 12:00");
  ResetClockForTesting();
  EXPECT_EQ(Shown(), "2030-06-03 12:59");

  struct Case {
    const char* name;
    std::string content;
    unsigned mode;
  };
  for (const Case& c : {Case{"others may write it", "2030-06-03 12:00:00\n", 0666},
                        Case{"group may write it", "2030-06-03 12:00:00\n", 0620},
                        Case{"not a time", "noon\n", 0600}, Case{"no seconds", "2030-06-03 12:00\n", 0600},
                        Case{"month 13", "2030-13-03 12:00:00\n", 0600}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFileAtomic(clock->File(), c.content, c.mode));
    ASSERT_EQ(::chmod(clock->File().c_str(), c.mode), 0);
    EXPECT_NE(LocalNow().year, 2030);
  }
  ::unlink(clock->File().c_str());
  EXPECT_NE(LocalNow().year, 2030);
  // With the variable gone, a file put back under its name is no clock.
  ASSERT_TRUE(WriteFileAtomic(clock->File(), "2030-06-03 12:00:00\n", 0600));
  EXPECT_EQ(LocalNow().year, 2030);
  const std::string file = clock->File();
  clock.reset();
  EXPECT_NE(LocalNow().year, 2030);
  ::unlink(file.c_str());
}

}  // namespace
}  // namespace quorlen
