/*
 * Reads the service's decimal texts into scaled integers and writes them back, without floating
 * point. ParseAmountUnits does the reading for the conversion to cents and for the comparison,
 * which differ in how they take a text that does not read: the first raises an error, the second
 * counts it as 0.
 */
#include "common/reports/concord_report_amounts.h"

#include <charconv>
#include <limits>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

// UnitsToText divides by a literal 10000, which has to change along with this.
constexpr int kDecimals = 4;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Gathers the digits without the point and tracks its place in `exponent`. "1.23456" gives the
// digits 123456 and exponent -5; the shift of -1 drops the 6, which rounds 12345 up to 12346.
bool ParseAmountUnits(const std::string& text, int64_t& units) {
  const std::string t = Trim(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::string digits;
  int exponent = 0;  // value = digits x 10^exponent
  bool point = false;
  for (; i < t.size() && (IsDigit(t[i]) || (t[i] == '.' && !point)); ++i) {
    if (t[i] == '.') {
      point = true;
    } else {
      digits += t[i];
      if (point) --exponent;
    }
  }
  if (digits.empty()) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negativeExponent = t[i++] == '-';
    if (i == t.size()) return false;
    int written = 0;
    for (; i < t.size() && IsDigit(t[i]); ++i) {
      // Keeps a long exponent from overflowing the int: at most 10009 is reached before the next
      // digit is refused.
      if (written > 1000) return false;
      written = written * 10 + (t[i] - '0');
    }
    exponent += negativeExponent ? -written : written;
  }
  // Refuses anything left over, such as "12 USD" or "1.2.3".
  if (i != t.size()) return false;

  const std::size_t firstSignificant = digits.find_first_not_of('0');
  // Without leading zeros, the length tells the size of the number, which the checks below depend
  // on.
  digits = firstSignificant == std::string::npos ? "0" : digits.substr(firstSignificant);
  int shift = exponent + kDecimals;
  bool roundUp = false;
  if (shift < 0) {
    const auto dropped = static_cast<std::size_t>(-shift);
    // More digits dropped than there are means less than a tenth of a unit, which rounds to 0.
    if (dropped > digits.size()) {
      digits = "0";
    } else {
      roundUp = digits[digits.size() - dropped] >= '5';
      digits.resize(digits.size() - dropped);
      if (digits.empty()) digits = "0";
    }
    shift = 0;
  }
  // The largest 64-bit value has 19 digits, so longer numbers are refused before the
  // multiplication; zero passes with whatever exponent.
  if (digits != "0" && digits.size() + static_cast<std::size_t>(shift) > 19) return false;
  unsigned __int128 value = 0;
  for (const char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
  for (int s = 0; s < shift && value != 0; ++s) value *= 10;
  if (roundUp) ++value;
  const auto limit = static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max());
  // Tested on the magnitude after rounding, so the negation below cannot overflow.
  if (value > limit) return false;
  units = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return true;
}

int64_t AmountTextToCents(const std::string& text) {
  int64_t units = 0;
  if (!ParseAmountUnits(text, units)) throw EQuorlenError("The EFSNet amount \"" + text + "\" is not a number");
  return UnitsToCents(units);
}

std::string UnitsToText(int64_t units) {
  const bool negative = units < 0;
  // The magnitude of the most negative value does not fit: work unsigned.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  std::string text = std::to_string(magnitude / 10000);
  std::string fraction = std::to_string(magnitude % 10000);
  // Restores the leading zeros: 10050 units leave a remainder of 50, which must read "0050" to
  // give "1.005" and not "1.5".
  fraction.insert(0, kDecimals - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return negative ? "-" + text : text;
}

int CompareAmountTexts(const std::string& a, const std::string& b) {
  int64_t x = 0;
  int64_t y = 0;
  if (!ParseAmountUnits(a, x)) x = 0;
  if (!ParseAmountUnits(b, y)) y = 0;
  return x < y ? -1 : (x > y ? 1 : 0);
}

int CountValue(const std::string& text) {
  int32_t value = 0;
  return TryTextToInt(text, value) ? value : 0;
}

// The whole text has to be the number: blanks, a plus sign or trailing characters give 0.
int64_t WholeValue(const std::string& text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end ? value : 0;
}

}  // namespace quorlen
