/*
 * Overwrites parts of a fixed line in place, so its length stays 40. PutMoney and PutRight both
 * end in Put, which does the bounds check and the cutting.
 */
#include "server/reports/report_text_line.h"

#include <algorithm>

namespace quorlen {

TReportTextLine& TReportTextLine::Put(int start, int width, std::string_view value) {
  if (start < 1 || start > kWidth || width <= 0) return *this;
  // At start 38 with width 10 only 3 columns remain, so 3 characters are kept.
  const size_t room = static_cast<size_t>(std::min(width, kWidth - start + 1));
  const std::string_view cut = value.substr(0, room);
  // Replaces as many characters as it inserts; a short value leaves the rest of its column
  // untouched.
  text_.replace(static_cast<size_t>(start - 1), cut.size(), cut);
  return *this;
}

TReportTextLine& TReportTextLine::PutRight(int start, int width, int alignTo, std::string_view value) {
  std::string aligned(static_cast<size_t>(std::max(0, alignTo - static_cast<int>(value.size()))), ' ');
  aligned += value;
  return Put(start, width, aligned);
}

TReportTextLine& TReportTextLine::PutMoney(int start, int width, std::string_view money) {
  std::string text(money);
  // "$1,234.56" in width 8 becomes "1,234.56"; in width 7 it becomes seven stars.
  if (static_cast<int>(text.size()) > width) {
    const size_t dollar = text.find('$');
    if (dollar != std::string::npos) text.erase(dollar, 1);
  }
  if (static_cast<int>(text.size()) > width) text.assign(static_cast<size_t>(width), '*');
  return PutRight(start, width, width, text);
}

}  // namespace quorlen
