#pragma once
// Numbers at the start of a text, read as the local servers have always read
// their settings and record fields: white space skipped, an optional sign, then
// digits up to the first other character. A text without digits is 0, so
// "abc" reads 0 and " 3x" reads 3.
#include <cstdint>
#include <string>

namespace quorlen {

// False only when the digits leave the 32-bit range (`value` is then untouched).
[[nodiscard]] bool LeadingInteger(const std::string& text, std::int32_t& value);

// The same, with 0 for a number beyond the range.
std::int32_t LeadingIntegerOrZero(const std::string& text);

}  // namespace quorlen
