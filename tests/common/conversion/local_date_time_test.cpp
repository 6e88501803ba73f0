/*
 * Checks how TTranFileConvert turns a date and time given in Eastern time into the local zone's
 * date and time. Both texts go to GetLocalDate and to GetLocalTime, since a shift past midnight
 * changes the date too. Input that forms no valid moment yields empty text and an entry in the
 * converter's Errors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/conversion/tran_file_convert.h"
#include "tests/common/conversion/converter_fixture.h"

namespace quorlen {
namespace {

using testing::ConverterTest;
using testing::ScopedTimeZone;

TEST_F(ConverterTest, LocalDateAndTimeShiftEasternTimeByTheZonesOffset) {
  struct Case {
    const char* zone;
    const char* date;
    const char* time;
    const char* localDate;
    const char* localTime;
  };
  // The expected values are Eastern time moved by the difference of the two offsets. At bias 570
  // against Eastern's 300 the clock goes back 270 minutes, so 14:30 becomes 10:00. The dates all
  // fall in standard time, so no daylight hour enters the sums.
  const Case cases[] = {
      {"EST5EDT,M3.2.0,M11.1.0", "050301", "143000", "20050301", "143000"},
      {"CST6CDT,M3.2.0,M11.1.0", "050301", "143000", "20050301", "133000"},
      {"<-0930>9:30", "050301", "143000", "20050301", "100000"},  // bias 570
      {"MST7", "050301", "143000", "20050301", "123000"},         // no daylight saving time
      // Across the end of a day, a month and a year, either way.
      {"CST6CDT,M3.2.0,M11.1.0", "051231", "233000", "20051231", "223000"},
      {"AST4", "051231", "233000", "20060101", "003000"},
      {"<-0930>9:30", "20050301", "020000", "20050228", "213000"},
      // Six and eight characters give the same day; two-digit years lie
      // within fifty years of today.
      {"EST5EDT,M3.2.0,M11.1.0", "20050301", "143000", "20050301", "143000"},
      {"EST5EDT,M3.2.0,M11.1.0", "991231", "000000", "19991231", "000000"},
  };
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.zone);
    TTranFileConvert convert;
    EXPECT_EQ(convert.GetLocalDate(c.date, c.time), c.localDate) << c.zone << " " << c.date << " " << c.time;
    EXPECT_EQ(convert.GetLocalTime(c.date, c.time), c.localTime) << c.zone << " " << c.date << " " << c.time;
    EXPECT_TRUE(convert.Errors.empty());
  }
}

TEST_F(ConverterTest, AnUnreadableDateOrTimeGivesAnEmptyText) {
  struct Case {
    const char* date;
    const char* time;
    const char* error;
  };
  // The error quotes the text put together from the pieces: a four-character date leaves its part
  // blank before the space, while a short time keeps its separators, so "1430" reads "14:30:".
  const Case cases[] = {
      {"0503", "143000", "' 14:30:00' is not a valid date and time"},
      {"", "", "' ' is not a valid date and time"},
      {"051301", "143000", "'13/01/05 14:30:00' is not a valid date and time"},
      {"050230", "143000", "'02/30/05 14:30:00' is not a valid date and time"},
      {"050301", "", "'03/01/05 ' is not a valid date and time"},
      {"050301", "1430", "'03/01/05 14:30:' is not a valid date and time"},
      {"050301", "246000", "'03/01/05 24:60:00' is not a valid date and time"},
      {"05a301", "143000", "'a3/01/05 14:30:00' is not a valid date and time"},
  };
  for (const Case& c : cases) {
    TTranFileConvert convert;
    EXPECT_EQ(convert.GetLocalDate(c.date, c.time), "") << c.date << " " << c.time;
    EXPECT_EQ(convert.GetLocalTime(c.date, c.time), "") << c.date << " " << c.time;
    // Comparing the whole list also proves that each call adds exactly one entry, in call order,
    // which needs a fresh converter per case.
    EXPECT_EQ(convert.Errors, (std::vector<std::string>{std::string("GetLocalDate:  ") + c.error,
                                                        std::string("GetLocalTime:  ") + c.error}));
  }
}

}  // namespace
}  // namespace quorlen
