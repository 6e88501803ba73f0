#pragma once
// The 40-column text of the EFSNet reports: lines of fields at fixed columns,
// the head every report starts with, and the amount columns.
#include <cstdint>
#include <string>
#include <vector>

namespace quorlen {

inline constexpr int kReportWidth = 40;

// A value written at a 1-based column, cut to its width; a shorter value
// leaves the rest of its span blank.
struct TFixedField {
  int start;
  int width;
  std::string value;
};

// 40 blanks with the fields written in their order.
std::string FixedLine(const std::vector<TFixedField>& fields);
std::string Dashes();

// The title, the receipts' store name when set, "Printed " and today's date
// as "MM/DD/YYYY", and the description.
void AppendReportHead(std::vector<std::string>& lines, const std::string& title, const std::string& description);

// Cents as dollars ("$12.34", "($12.34)"), blanks in front up to 13 characters.
std::string PennyColumn(int64_t cents);

}  // namespace quorlen
