/*
 * Builds the text lines of a single-transaction detail, placing label and value in fixed columns
 * of a blank line.
 */
#include "terminal/reports/item_report_lines.h"

#include "common/base/text_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/clock.h"

namespace quorlen {

namespace {

constexpr int kReportWidth = 40;
constexpr int kLabelWidth = 16;
constexpr int kValueStart = 22;
// Both end columns count: 40 - 22 + 1 = 19, which the assertion ties to the width callers see.
constexpr int kValueWidth = kReportWidth - kValueStart + 1;
static_assert(kValueWidth == static_cast<int>(kItemReportValueWidth));

}  // namespace

void AppendItemReportHeading(std::vector<std::string>& lines) {
  lines.push_back("Quorlen Single Transaction Detail");
  const std::string storeName = TVSKKDRini().StoreName;
  if (!storeName.empty()) lines.push_back(storeName);
  lines.push_back("Printed " + FormatDateTime("mm/dd/yyyy", LocalNow()));
}

std::string ItemReportLine(const std::string& label, const std::string& value) {
  std::string line(kReportWidth, ' ');
  // Columns 17 to 21 stay blank, so a full label never touches its value.
  line = SetFixedField(line, 1, kLabelWidth, label.substr(0, kLabelWidth));
  return SetFixedField(line, kValueStart, kValueWidth, value.substr(0, kValueWidth));
}

}  // namespace quorlen
