#pragma once
// The one wall clock and local-time source of the system. Several rules depend
// on today's date (expiry checks, one-day log-ins, schedules, file names), so
// tests replace the clock instead of waiting for a date. Time-outs never use
// this clock: they use MonotonicNow().
#include <chrono>
#include <functional>
#include <string>

namespace quorlen {

using TimePoint = std::chrono::system_clock::time_point;

struct LocalDateTime {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int weekday = 4;  // 0 Sunday .. 6 Saturday
};

TimePoint Now();
LocalDateTime LocalNow();
LocalDateTime ToLocal(TimePoint t);
// Normalises out-of-range fields (day 32 is the first of the next month) as mktime does.
TimePoint FromLocal(const LocalDateTime& local);

// Whole days at midnight (out-of-range days roll over as FromLocal does):
// a calendar day, today, and a date `days` away.
LocalDateTime DateOf(int year, int month, int day);
LocalDateTime TodayDate();
LocalDateTime AddDays(const LocalDateTime& date, int days);

std::chrono::steady_clock::time_point MonotonicNow();

// Formats with the date patterns the system's texts are written in:
// yyyy yy mm m dd d hh h nn n ss s zzz, text in double or single quotes taken
// literally, every other character copied. "mm" directly after "h"/"hh" is
// still the month here; the system always writes minutes as "nn".
std::string FormatDateTime(const std::string& format, const LocalDateTime& t);

// Tests of whole programs, which cannot be handed a clock: when this variable
// names a file of the program's own user that no one else may write, holding
// a local time "yyyy-mm-dd hh:nn:ss", the clock shows that time running
// forward from the moment the file's content was first seen, and jumps when
// the file is replaced. Any other file (or a missing or unreadable one) leaves
// the system clock. Inherited by the programs a program starts.
inline constexpr const char* kTestClockVariable = "QUORLEN_TEST_CLOCK";
// The variable is read once per process: a test that sets or removes it in
// its own process says so here.
void TestClockVariableChanged();

// Tests: fix the clock (or make it run from a given start).
void SetClockForTesting(std::function<TimePoint()> clock);
void SetFixedLocalTimeForTesting(const LocalDateTime& local);
void ResetClockForTesting();

}  // namespace quorlen
