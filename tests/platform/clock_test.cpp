#include "platform/clock.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quorlen
