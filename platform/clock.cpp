/*
 * Now picks its source in order: a function set by a test, the running time taken from the test
 * clock file, then the system clock. ToLocal and FromLocal convert between time points and local
 * fields, and the date functions are built on that pair, so rolled-over days and weekdays come
 * from the C library. g_clockMutex guards the function, the path and what is remembered of the
 * file; MonotonicNow bypasses them all.
 */
#include "platform/clock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>

namespace quorlen {

namespace {

std::mutex g_clockMutex;
std::function<TimePoint()> g_clock;

// The clock of QUORLEN_TEST_CLOCK: the file last seen (by its identity and
// time of change) and the time it gave, taken at a moment of the monotonic clock.
struct TTestClockFile {
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};
  // No file has this size, so the first look always finds a difference and reads the file.
  off_t size = -1;
  bool valid = false;
  TimePoint shown;
  std::chrono::steady_clock::time_point seenAt;
};
TTestClockFile g_testClock;

// The variable's value as read once (and again after TestClockVariableChanged):
// looked up in the environment, it cost a request about as much as
// its log lines, the clock being read several times for each.
bool g_testClockVariableRead = false;
std::string g_testClockPath;

bool ParseLocalTime(const std::string& text, LocalDateTime& local) {
  // Catches anything but blanks after the seconds: "2024-05-01 10:00:00 x" fills seven fields and
  // is refused, as is a text that ends early with fewer than six.
  char rest = 0;
  const int fields = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d %c", &local.year, &local.month, &local.day,
                                 &local.hour, &local.minute, &local.second, &rest);
  return fields == 6 && local.month >= 1 && local.month <= 12 && local.day >= 1 && local.day <= 31 &&
         local.hour >= 0 && local.hour < 24 && local.minute >= 0 && local.minute < 60 && local.second >= 0 &&
         local.second < 60;
}

// Under g_clockMutex. False: the system clock.
bool TestClockNow(TimePoint& now) {
  if (!g_testClockVariableRead) {
    const char* variable = std::getenv(kTestClockVariable);
    g_testClockPath = variable != nullptr ? variable : "";
    g_testClockVariableRead = true;
  }
  if (g_testClockPath.empty()) return false;
  const char* path = g_testClockPath.c_str();
  struct stat info {};
  if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return false;
  }
  TTestClockFile& file = g_testClock;
  if (info.st_dev != file.device || info.st_ino != file.inode || info.st_size != file.size ||
      info.st_mtim.tv_sec != file.changed.tv_sec || info.st_mtim.tv_nsec != file.changed.tv_nsec) {
    // Recorded before the text is parsed, so a file with an unusable text is not read again until
    // it changes.
    file.device = info.st_dev;
    file.inode = info.st_ino;
    file.size = info.st_size;
    file.changed = info.st_mtim;
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    LocalDateTime local;
    file.valid = ParseLocalTime(text, local);
    if (file.valid) {
      file.shown = FromLocal(local);
      file.seenAt = std::chrono::steady_clock::now();
    }
  }
  if (!file.valid) return false;
  // The monotonic clock supplies the time passed, so setting the system clock does not disturb it:
  // a file showing 10:00:00 gives 10:01:30 ninety seconds after it was read.
  now = file.shown + std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::steady_clock::now() -
                                                                                    file.seenAt);
  return true;
}

std::string Two(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

}  // namespace

// Only the path is looked up again. What is remembered of the file stays, so naming the same
// unchanged file again continues its time instead of starting it over.
void TestClockVariableChanged() {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  g_testClockVariableRead = false;
}

TimePoint Now() {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  // Called with the mutex held, so the function must not itself call Now or set the clock.
  if (g_clock) return g_clock();
  TimePoint now;
  return TestClockNow(now) ? now : std::chrono::system_clock::now();
}

LocalDateTime ToLocal(TimePoint t) {
  const auto secs = std::chrono::time_point_cast<std::chrono::seconds>(t);
  std::time_t tt = std::chrono::system_clock::to_time_t(secs);
  // The cast to seconds rounds towards zero, which is upwards before 1970. Stepping back keeps the
  // milliseconds in 0..999: a quarter second before the epoch becomes second -1 and 750 ms.
  if (secs > t) {
    --tt;
  }
  std::tm tm{};
  ::localtime_r(&tt, &tm);
  LocalDateTime local;
  local.year = tm.tm_year + 1900;
  local.month = tm.tm_mon + 1;
  local.day = tm.tm_mday;
  local.hour = tm.tm_hour;
  local.minute = tm.tm_min;
  local.second = tm.tm_sec;
  local.weekday = tm.tm_wday;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      t - std::chrono::system_clock::from_time_t(tt));
  local.millisecond = static_cast<int>(ms.count());
  return local;
}

TimePoint FromLocal(const LocalDateTime& local) {
  std::tm tm{};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  // Lets mktime work out whether daylight saving time applies on that date; a fixed 0 would shift
  // summer times by an hour.
  tm.tm_isdst = -1;
  const std::time_t tt = ::mktime(&tm);
  return std::chrono::system_clock::from_time_t(tt) + std::chrono::milliseconds(local.millisecond);
}

LocalDateTime LocalNow() { return ToLocal(Now()); }

// The trip through FromLocal and back rolls the day over and fills in the weekday: 2024, 2, 30
// gives 1 March 2024, weekday 5.
LocalDateTime DateOf(int year, int month, int day) {
  LocalDateTime date;
  date.year = year;
  date.month = month;
  date.day = day;
  return ToLocal(FromLocal(date));
}

LocalDateTime TodayDate() {
  const LocalDateTime now = LocalNow();
  return DateOf(now.year, now.month, now.day);
}

// Adds to the calendar day, not multiples of 24 hours, so a day of 23 or 25 hours does not shift
// the date.
LocalDateTime AddDays(const LocalDateTime& date, int days) { return DateOf(date.year, date.month, date.day + days); }

std::chrono::steady_clock::time_point MonotonicNow() { return std::chrono::steady_clock::now(); }

std::string FormatDateTime(const std::string& format, const LocalDateTime& t) {
  std::string out;
  size_t i = 0;
  // Length of the run of one pattern letter starting at i, in either case; c must be given in
  // lower case.
  auto run = [&](char c) {
    size_t n = 0;
    while (i + n < format.size() && (format[i + n] | 0x20) == c) ++n;
    return n;
  };
  while (i < format.size()) {
    const char c = format[i];
    const char lower = static_cast<char>(c | 0x20);
    if (c == '"' || c == '\'') {
      const size_t end = format.find(c, i + 1);
      // A quote that is never closed takes the rest of the format as literal text.
      const size_t stop = end == std::string::npos ? format.size() : end;
      out.append(format, i + 1, stop - i - 1);
      i = stop == format.size() ? stop : stop + 1;
      continue;
    }
    size_t n = 0;
    switch (lower) {
      case 'y':
        n = run('y');
        // One or two letters give two digits, a longer run the full year: 2024 is "24" for "y" and
        // "2024" for "yyyy".
        out += n <= 2 ? Two(t.year % 100) : std::to_string(t.year);
        break;
      case 'm':
        // At most two letters are used at a time, here and for the day, hour, minute and second; a
        // third starts a new field, so "mmm" in May gives "05" and then "5".
        n = std::min<size_t>(run('m'), 2);
        out += n == 2 ? Two(t.month) : std::to_string(t.month);
        break;
      case 'd':
        n = std::min<size_t>(run('d'), 2);
        out += n == 2 ? Two(t.day) : std::to_string(t.day);
        break;
      case 'h':
        n = std::min<size_t>(run('h'), 2);
        out += n == 2 ? Two(t.hour) : std::to_string(t.hour);
        break;
      case 'n':
        n = std::min<size_t>(run('n'), 2);
        out += n == 2 ? Two(t.minute) : std::to_string(t.minute);
        break;
      case 's':
        n = std::min<size_t>(run('s'), 2);
        out += n == 2 ? Two(t.second) : std::to_string(t.second);
        break;
      case 'z': {
        n = run('z');
        const std::string ms = std::to_string(t.millisecond);
        // Three or more letters pad to three digits, so 7 ms is "007"; one or two leave it as "7".
        out += n >= 3 ? std::string(3 - std::min<size_t>(3, ms.size()), '0') + ms : ms;
        break;
      }
      default:
        out += c;
        n = 1;
        break;
    }
    // Every branch above sets n to at least 1, which is what ends the loop.
    i += n;
  }
  return out;
}

void SetClockForTesting(std::function<TimePoint()> clock) {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  g_clock = std::move(clock);
}

// The time is converted once and captured, so the clock stands still until it is set again.
void SetFixedLocalTimeForTesting(const LocalDateTime& local) {
  const TimePoint fixed = FromLocal(local);
  SetClockForTesting([fixed] { return fixed; });
}

// An empty function makes Now fall through to the test clock file, if one is in use, or the system
// clock.
void ResetClockForTesting() { SetClockForTesting(nullptr); }

}  // namespace quorlen
