#pragma once
// One line of a 40-column text report: 40 blanks into which values are
// written at fixed 1-based positions and widths, cut at the width.
#include <string>
#include <string_view>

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

  const std::string& Text() const { return text_; }

 private:
  std::string text_ = std::string(kWidth, ' ');
};

}  // namespace quorlen
