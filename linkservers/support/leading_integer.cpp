/*
 * Parses the integer at the start of a text by hand, reporting overflow apart from a text without
 * digits.
 */
#include "linkservers/support/leading_integer.h"

namespace quorlen {

namespace {

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool LeadingInteger(const std::string& text, std::int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && IsWhiteSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // Lets 2147483648 through, since -2147483648 is valid; the check after the sign rejects it
    // when positive. Stopping here also keeps long digit runs from overflowing the 64-bit
    // magnitude.
    if (magnitude > INT64_C(2147483648)) return false;
  }
  const std::int64_t result = negative ? -magnitude : magnitude;
  if (result > INT32_MAX) return false;
  value = static_cast<std::int32_t>(result);
  return true;
}

std::int32_t LeadingIntegerOrZero(const std::string& text) {
  std::int32_t value = 0;
  return LeadingInteger(text, value) ? value : 0;
}

}  // namespace quorlen
