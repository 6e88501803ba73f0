#pragma once
// The 40-column one-transaction detail of the look-ups: its heading and its
// label lines.
#include <cstddef>
#include <string>
#include <vector>

namespace quorlen {

// "Quorlen Single Transaction Detail", the store's name when one is set and
// "Printed " with today's date "MM/DD/YYYY".
void AppendItemReportHeading(std::vector<std::string>& lines);
// One 40-column line: the label over columns 1 to 16 and the value over 22
// to 40, each cut to its field.
std::string ItemReportLine(const std::string& label, const std::string& value);
// The width of the value's field.
inline constexpr std::size_t kItemReportValueWidth = 19;

}  // namespace quorlen
