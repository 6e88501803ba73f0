/*
 * Returns a stored date in its display form, but only after checking that it is a real calendar
 * day; otherwise it raises EQuorlenError.
 */
#include "terminal/reports/gift_report_text.h"

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"

namespace quorlen {

namespace {

bool IsDigits(const std::string& text) { return text.find_first_not_of("0123456789") == std::string::npos; }

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

std::string GiftReportDate(const std::string& date) {
  const std::string shown = FormatDateMMDDYY(date);
  if (shown.empty() || !IsDigits(date)) throw EQuorlenError("'" + date + "' is not a valid date");
  // The year is what precedes the last four digits, reduced to 2000 through 2099: "20240229" gives
  // 2024, a leap year, so day 29 passes.
  const int year = std::stoi(date.substr(0, date.size() - 4)) % 100 + 2000;
  const int month = std::stoi(date.substr(date.size() - 4, 2));
  const int day = std::stoi(date.substr(date.size() - 2));
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested first because it indexes kDays.
  const bool valid = month >= 1 && month <= 12 && day >= 1 &&
                     day <= kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
  if (!valid) throw EQuorlenError("'" + date + "' is not a valid date");
  return shown;
}

}  // namespace quorlen
