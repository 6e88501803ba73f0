/*
 * Writes values into a 40-character line of blanks and builds the head of a text report. PutMoney
 * goes through FitMoney, then PutRight, then Put, so the bounds check and the cut at the right
 * edge live in Put alone.
 */
#include "common/reports/report_text_line.h"

#include <algorithm>

#include "common/settings/settings_helpers.h"
#include "platform/clock.h"

namespace quorlen {

TReportTextLine& TReportTextLine::Put(int start, int width, std::string_view value) {
  if (start < 1 || start > kWidth || width <= 0) return *this;
  // Start 35 with width 10 leaves room for 6. Replacing as many characters as are written keeps
  // the line at 40.
  const size_t room = static_cast<size_t>(std::min(width, kWidth - start + 1));
  const std::string_view cut = value.substr(0, room);
  text_.replace(static_cast<size_t>(start - 1), cut.size(), cut);
  return *this;
}

TReportTextLine& TReportTextLine::PutRight(int start, int width, int alignTo, std::string_view value) {
  // A value longer than alignTo gets no blanks; max keeps the count from going negative.
  std::string aligned(static_cast<size_t>(std::max(0, alignTo - static_cast<int>(value.size()))), ' ');
  aligned += value;
  return Put(start, width, aligned);
}

std::string TReportTextLine::FitMoney(std::string_view money, int width) {
  std::string text(money);
  // For "$1234.56", width 7 gives "1234.56" and width 6 gives "******".
  if (static_cast<int>(text.size()) > width) {
    const size_t dollar = text.find('$');
    if (dollar != std::string::npos) text.erase(dollar, 1);
  }
  if (static_cast<int>(text.size()) > width) text.assign(static_cast<size_t>(std::max(width, 0)), '*');
  return text;
}

TReportTextLine& TReportTextLine::PutMoney(int start, int width, std::string_view money) {
  return PutRight(start, width, width, FitMoney(money, width));
}

void AppendReportHead(std::vector<std::string>& lines, std::string_view reportName, const std::string& heading) {
  lines.push_back("Quorlen " + std::string(reportName));
  const std::string storeName = ReceiptStoreName();
  if (!storeName.empty()) lines.push_back(storeName);
  lines.push_back("Printed " + FormatDateTime("mm/dd/yyyy", LocalNow()));
  lines.push_back(heading);
}

}  // namespace quorlen
