/*
 * Turns a report's raw text into the text a grid cell shows, through the formatter that the
 * TCellFormat value picks.
 */
#include "terminal/reports/reports_cell_formats.h"

#include "common/base/text_helpers.h"

namespace quorlen {

std::string FormatCell(const std::string& text, TCellFormat format) {
  switch (format) {
    case TCellFormat::Text: return text;
    case TCellFormat::Pennies: return FormatPennies(text);
    case TCellFormat::Dollars: return FormatDollars(text);
    case TCellFormat::Count: return FormatCount(text);
    case TCellFormat::Date: return FormatDateMMDDYY(text);
    case TCellFormat::Time: return FormatTimeHHNNSS(text);
    case TCellFormat::Empty: return std::string();
  }
  // A value outside the enumerators ends here and its text passes unformatted.
  return text;
}

}  // namespace quorlen
