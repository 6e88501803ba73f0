/*
 * Builds the pieces of a 40-column text report: lines of fixed fields, a dashed rule, the head and
 * the right-aligned amount column.
 */
#include "common/reports/concord_report_text.h"

#include "common/base/text_helpers.h"
#include "common/settings/settings_helpers.h"
#include "platform/clock.h"

namespace quorlen {

std::string FixedLine(const std::vector<TFixedField>& fields) {
  std::string line(kReportWidth, ' ');
  for (const TFixedField& field : fields) {
    // The cut keeps a long value inside its own span: at width 5, "1234567" is written as "12345".
    line = SetFixedField(line, field.start, field.width, field.value.substr(0, static_cast<std::size_t>(field.width)));
  }
  return line;
}

std::string Dashes() { return std::string(kReportWidth, '-'); }

void AppendReportHead(std::vector<std::string>& lines, const std::string& title, const std::string& description) {
  lines.push_back(title);
  // Without a store name no line is added, so the head takes three lines instead of four.
  if (const std::string store = ReceiptStoreName(); !store.empty()) lines.push_back(store);
  lines.push_back("Printed " + FormatDateTime("mm/dd/yyyy", LocalNow()));
  lines.push_back(description);
}

std::string PennyColumn(int64_t cents) { return PadLeft(FormatCentsForDisplay(cents), ' ', 13); }

}  // namespace quorlen
