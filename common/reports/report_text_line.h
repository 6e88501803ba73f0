#pragma once
// The 40-column text reports: one line of 40 blanks into which values are
// written at fixed 1-based positions and widths, cut at the width; the rule
// lines and the head that every text report starts with.
#include <string>
#include <string_view>
#include <vector>

namespace quorlen {

class TReportTextLine {
 public:
  static constexpr int kWidth = 40;

  // The value from `start`, at most `width` characters.
  TReportTextLine& Put(int start, int width, std::string_view value);
  // The value filled with blanks on the left to `alignTo` characters, then
  // put as above.
  TReportTextLine& PutRight(int start, int width, int alignTo, std::string_view value);
  // A money text right-aligned in its column. A text too long for the column
  // is never cut: it loses its "$" first, and when it still does not fit the
  // column is filled with "*", so no wrong amount is printed.
  TReportTextLine& PutMoney(int start, int width, std::string_view money);
  // The money text as it fits `width` by the rule above, not aligned.
  static std::string FitMoney(std::string_view money, int width);

  const std::string& Text() const { return text_; }

 private:
  std::string text_ = std::string(kWidth, ' ');
};

// The rule lines: 40 '-' and 40 '='.
inline const std::string kReportDashLine(TReportTextLine::kWidth, '-');
inline const std::string kReportEqualsLine(TReportTextLine::kWidth, '=');

// Appends the head of a text report: "Quorlen " and the report's name, the
// store name of freshly read settings when it is not empty, "Printed " and
// today's date (MM/DD/YYYY), and the heading line, also when it is empty.
void AppendReportHead(std::vector<std::string>& lines, std::string_view reportName, const std::string& heading);

}  // namespace quorlen
