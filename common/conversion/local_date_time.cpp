// Local date and time of a transaction that the earlier versions wrote in
// Eastern time.
#include <cstdio>
#include <string>
#include <exception>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/conversion/tran_file_convert.h"
#include "common/store/history_record_mapping.h"
#include "common/store/report_utility.h"
#include "platform/clock.h"

namespace quorlen {

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int DaysInMonth(int year, int month) {
  return static_cast<int>(DaysFromCivil(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, 1) -
                          DaysFromCivil(year, month, 1));
}

// Seconds since 1970 of "MM/DD/YY hh:nn:ss", read month first; raises for
// any other text. The year is `fullYear` when one is given (a date of eight
// digits), else that of the two digits.
long long ReadDateTime(const std::string& text, int fullYear) {
  static constexpr char kPattern[] = "99/99/99 99:99:99";
  bool matches = text.size() == sizeof kPattern - 1;
  for (std::size_t i = 0; matches && i < text.size(); ++i) {
    matches = kPattern[i] == '9' ? (text[i] >= '0' && text[i] <= '9') : text[i] == kPattern[i];
  }
  if (!matches) throw EQuorlenError("'" + text + "' is not a valid date and time");
  const auto number = [&](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  const int month = number(0), day = number(3), year = fullYear >= 0 ? fullYear : TTWLCnvrtToDBUtil::HistoryYear(number(6));
  const int hour = number(9), minute = number(12), second = number(15);
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    throw EQuorlenError("'" + text + "' is not a valid date and time");
  }
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace

std::string TTranFileConvert::GetLocalDate(const std::string& date, const std::string& time) {
  return LocalDateTime("GetLocalDate", true, date, time);
}

std::string TTranFileConvert::GetLocalTime(const std::string& date, const std::string& time) {
  return LocalDateTime("GetLocalTime", false, date, time);
}

// An unreadable date or time gives an empty text rather than the moment of the
// conversion: an invented time would be stored as the transaction's and would
// make the same line look new to the duplicate test when it is imported again.
std::string TTranFileConvert::LocalDateTime(const char* operation, bool wantDate, const std::string& date,
                                            const std::string& time) {
  try {
    const std::string day = Trim(date);
    int32_t fullYear = -1;
    if (day.size() != 8 || !TryTextToInt(day.substr(0, 4), fullYear) || fullYear < 0) fullYear = -1;
    const long long eastern =
        ReadDateTime(FormatDateMMDDYY(day) + " " + FormatTimeHHNNSS(Trim(time)), fullYear);
    int hours = 0, minutes = 0;
    TReportUtility::GetEasternTimeOffset(hours, minutes);
    const long long span = (hours < 0 ? -hours : hours) * 3600LL + (minutes < 0 ? -minutes : minutes) * 60LL;
    const long long local = hours < 0 ? eastern - span : eastern + span;
    long long days = local / 86400;
    long long seconds = local % 86400;
    if (seconds < 0) {
      seconds += 86400;
      --days;
    }
    int y = 0, m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    char text[32];
    if (wantDate) {
      std::snprintf(text, sizeof text, "%04d%02d%02d", y, m, d);
    } else {
      std::snprintf(text, sizeof text, "%02d%02d%02d", static_cast<int>(seconds / 3600),
                    static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    }
    return text;
  } catch (const std::exception& e) {
    LogError(operation, e.what());
    return {};
  }
}

}  // namespace quorlen
