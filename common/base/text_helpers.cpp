/*
 * Converts between the texts of records, requests and screens and the values behind them: amounts,
 * counts, dates, expiry dates, flags, masked accounts, fixed-width fields and comma-separated
 * lines. Amounts take one of three routes. Whole cents go through TryTextToInt, with a sentinel
 * standing for failure; decimal dollars go through ParseDecimalNumber, WithinCurrencyRange and
 * RoundToCents, in that order, because the rounding relies on the range check; ParseAmountToCents
 * builds exact cents digit by digit and refuses what it would have to round. No floating-point
 * type is used, so no cent is lost to binary fractions. The functions share no changeable state.
 */
#include "common/base/text_helpers.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "common/base/qv_exception.h"

namespace quorlen {

namespace {

// Marks a failed integer conversion in the amount and count formatters. A
// text that holds this value itself therefore reads as not converting; stored
// records and reports have always shown it that way.
constexpr int32_t kSentinel = -9999999;

// Compares against ASCII directly, so the result does not depend on the locale and a negative char
// is simply not a digit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int32_t TextToIntWithSentinel(const std::string& text) {
  int32_t value = 0;
  return TryTextToInt(text, value) ? value : kSentinel;
}

// A trailing "c", "C" or "-" is a minus sign in front; a trailing "+" is dropped.
std::string MoveTrailingSign(const std::string& text) {
  // back() on an empty string is undefined, so this test must come first.
  if (text.empty()) return text;
  const char last = text.back();
  // "125-" and "125c" both become "-125". A text that already has a leading sign, such as "-5-",
  // becomes "--5", which both number parsers refuse.
  if (last == 'c' || last == 'C' || last == '-') return "-" + text.substr(0, text.size() - 1);
  if (last == '+') return text.substr(0, text.size() - 1);
  return text;
}

// Steps shared by both amount formatters: trim, and move a trailing sign only
// when there is something besides it.
std::string PrepareAmountText(const std::string& text) {
  const std::string trimmed = Trim(text);
  return trimmed.size() > 1 ? MoveTrailingSign(trimmed) : trimmed;
}

// A number as the floating-point conversion reads it, kept exact: the value is
// 0.<digits> * 10^pointPos (digits without leading zeros; empty for zero).
struct DecimalNumber {
  // Examples: "12.50" is held as digits "1250" with pointPos 2, and "0.05" as digits "5" with
  // pointPos -1.
  bool negative = false;
  std::string digits;
  int64_t pointPos = 0;
};

// [+|-] (digits [. [digits]] | . digits) [(e|E) [+|-] digits], nothing else.
bool ParseDecimalNumber(const std::string& text, DecimalNumber& number) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  DecimalNumber result;
  if (i < n && (text[i] == '+' || text[i] == '-')) result.negative = text[i++] == '-';
  std::string digits;
  int64_t intDigits = 0;
  while (i < n && IsDigit(text[i])) {
    digits += text[i++];
    ++intDigits;
  }
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && IsDigit(text[i])) digits += text[i++];
  }
  // At least one digit is needed on either side of the point: "5." and ".5" pass, while "." and a
  // lone sign fail.
  if (digits.empty()) return false;
  int64_t exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    if (i >= n || !IsDigit(text[i])) return false;
    // Saturate: anything this far out is beyond the range or rounds to zero.
    constexpr int64_t kExponentLimit = 1'000'000;
    // Digits beyond the limit are still consumed, because the end-of-text check below would
    // otherwise refuse a long but well-formed exponent.
    while (i < n && IsDigit(text[i])) {
      if (exponent < kExponentLimit) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (negativeExponent) exponent = -exponent;
  }
  if (i != n) return false;

  std::size_t leadingZeros = 0;
  while (leadingZeros < digits.size() && digits[leadingZeros] == '0') ++leadingZeros;
  result.digits = digits.substr(leadingZeros);
  // Each leading zero dropped moves the point one place left. For "0.05" the digits are "005",
  // with one integer digit and two leading zeros, so pointPos is 1 + 0 - 2 = -1.
  result.pointPos = intDigits + exponent - static_cast<int64_t>(leadingZeros);
  // The caller's number is written only here, so a failed parse leaves it as it was.
  number = result;
  return true;
}

// The currency range: magnitudes up to 922337203685477.5807, the largest
// value with four decimals that 64 bits hold.
bool WithinCurrencyRange(const DecimalNumber& number) {
  // The limit has 15 integer digits. As digits has no leading zeros, a smaller pointPos is surely
  // below the limit and a larger one surely above it; only 15 needs the digit comparison. The sign
  // plays no part.
  if (number.digits.empty() || number.pointPos < 15) return true;
  if (number.pointPos > 15) return false;
  static const std::string kLimit = "9223372036854775807";
  const std::string head = number.digits.substr(0, kLimit.size());
  // Padding with zeros gives both texts 19 characters, and for digit strings of equal length the
  // alphabetical order is the numeric order.
  const std::string padded = head + std::string(kLimit.size() - head.size(), '0');
  if (padded != kLimit) return padded < kLimit;
  // The first 19 digits equal the limit, so a further digit other than zero puts the number above
  // it.
  return number.digits.find_first_not_of('0', kLimit.size()) == std::string::npos;
}

// Cents of an in-range number, rounded half away from zero or cut toward it.
int64_t RoundToCents(const DecimalNumber& number, TCentsRounding rounding = TCentsRounding::HalfAwayFromZero) {
  // With pointPos below -2 the value is under a tenth of a cent, which is zero cents in both
  // rounding modes. Callers must have checked the currency range, since the loop below would
  // overflow for a large pointPos.
  if (number.digits.empty() || number.pointPos < -2) return 0;
  const auto digitAt = [&](int64_t index) -> int64_t {
    return index < static_cast<int64_t>(number.digits.size()) ? number.digits[index] - '0' : 0;
  };
  const int64_t centDigits = number.pointPos + 2;  // digits left of the cents' point, <= 17
  int64_t cents = 0;
  // "12.345" has digits "12345" and pointPos 2, so four digits give 1234 cents; the next digit is
  // 5, which makes 1235 when rounding half away from zero and leaves 1234 when cutting. Digits
  // missing at the end count as 0, so "5" gives 500.
  for (int64_t k = 0; k < centDigits; ++k) cents = cents * 10 + digitAt(k);
  if (rounding == TCentsRounding::HalfAwayFromZero && digitAt(centDigits) >= 5) ++cents;
  // The sign is applied after rounding the magnitude, which makes negative halves move away from
  // zero as well.
  return number.negative ? -cents : cents;
}

}  // namespace

// Positions count from 1, and one below 1 is taken as 1 without shortening the length. A range
// running past the end is cut there, and one starting past the end gives an empty text instead of
// the exception substr would throw.
std::string SubText(const std::string& text, int position, int length) {
  if (length <= 0) return {};
  const auto start = static_cast<std::size_t>(position < 1 ? 0 : position - 1);
  if (start >= text.size()) return {};
  return text.substr(start, static_cast<std::size_t>(length));
}

// Accepts an optional sign and digits only; blanks are not trimmed here. On failure value keeps
// what it held.
bool TryTextToInt(const std::string& text, int32_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t magnitude = 0;
  // The magnitude may reach 2147483648, which only the negative side can use; the check after the
  // loop refuses it without a minus sign. Testing after each digit also keeps the 64-bit magnitude
  // from overflowing on long texts.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > kLimit) return false;
  }
  const int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(signedValue);
  return true;
}

// Negative amounts are shown in parentheses: -1234 gives "($12.34)". The two cent digits are
// written separately so that 5 gives "$0.05".
std::string FormatCentsForDisplay(int64_t cents) {
  // Unsigned magnitude, so the most negative value has one too.
  const uint64_t magnitude =
      cents < 0 ? uint64_t{0} - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  const uint64_t fraction = magnitude % 100;
  std::string text = "$" + std::to_string(magnitude / 100) + "." +
                     static_cast<char>('0' + fraction / 10) + static_cast<char>('0' + fraction % 10);
  return cents < 0 ? "(" + text + ")" : text;
}

// The text counts whole cents: "1234-" gives "($12.34)". A decimal point makes the conversion
// fail, so "12.34" gives "$0.00".
std::string FormatPennies(const std::string& text) {
  const std::string amount = PrepareAmountText(text);
  if (amount.empty()) return "$0.00";
  const int32_t cents = TextToIntWithSentinel(amount);
  if (cents == kSentinel) return "$0.00";
  return FormatCentsForDisplay(cents);
}

// Only the dollar sign is removed, so a negative amount keeps its parentheses: "1234-" gives
// "(12.34)".
std::string CentsAsDollars(const std::string& cents) {
  std::string text = FormatPennies(cents);
  text.erase(std::remove(text.begin(), text.end(), '$'), text.end());
  return text;
}

// Here the text is in dollars and may have decimals or an exponent; "12.345" gives "$12.35". Text
// that is no number gives "$0.00", but a well-formed number outside the currency range throws, so
// callers must expect EQuorlenError.
std::string FormatDollars(const std::string& text) {
  const std::string amount = PrepareAmountText(text);
  if (amount.empty()) return "$0.00";
  DecimalNumber number;
  if (!ParseDecimalNumber(amount, number)) return "$0.00";
  if (!WithinCurrencyRange(number)) {
    throw EQuorlenError("'" + amount + "' is not a valid currency value");
  }
  return FormatCentsForDisplay(RoundToCents(number));
}

int SignedTextToInt(const std::string& text) {
  std::string value = Trim(text);
  if (value.empty()) value = "0";
  value = MoveTrailingSign(value);
  // A lone "+" has just been dropped and left nothing. A lone "-" or "c" arrives as "-" and fails
  // the conversion below, which also gives 0.
  if (value.empty()) return 0;
  const int32_t result = TextToIntWithSentinel(value);
  return result == kSentinel ? 0 : result;
}

std::string FormatCount(const std::string& text) {
  const std::string count = Trim(text);
  if (count.empty()) return "0";
  const int32_t value = TextToIntWithSentinel(count);
  if (value == kSentinel) return "0";
  // Widening to 64 bits before negating lets the smallest 32-bit value be shown without overflow.
  if (value < 0) return "(" + std::to_string(-int64_t{value}) + ")";
  // Returns the trimmed text rather than the number, so "007" keeps its zeros.
  return count;
}

std::string EmptyToZero(const std::string& text) { return Trim(text).empty() ? "0" : text; }

// Reads plain decimals without exponents and leaves cents untouched on failure. "12.5" collects
// 125, then one zero is added for the missing decimal, giving 1250.
bool ParseAmountToCents(const std::string& text, int64_t& cents) {
  const std::string amount = Trim(text);
  std::size_t i = 0;
  const std::size_t n = amount.size();
  bool negative = false;
  if (i < n && (amount[i] == '+' || amount[i] == '-')) negative = amount[i++] == '-';
  // Magnitude in cents kept as unsigned so that the most negative amount fits.
  constexpr uint64_t kMaxMagnitude = uint64_t{std::numeric_limits<int64_t>::max()} + 1;
  uint64_t magnitude = 0;
  bool anyDigit = false;
  const auto addDigit = [&](char c) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, because an unsigned overflow would wrap silently and pass for a
    // small amount.
    if (magnitude > (kMaxMagnitude - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
    anyDigit = true;
    return true;
  };
  for (; i < n && IsDigit(amount[i]); ++i) {
    if (!addDigit(amount[i])) return false;
  }
  int decimals = 0;
  if (i < n && amount[i] == '.') {
    for (++i; i < n && IsDigit(amount[i]); ++i) {
      if (decimals < 2) {
        if (!addDigit(amount[i])) return false;
        ++decimals;
      } else if (amount[i] != '0') {
        return false;  // a fraction of a cent is never rounded away
      } else {
        anyDigit = true;
      }
    }
  }
  if (i != n || !anyDigit) return false;
  for (; decimals < 2; ++decimals) {
    if (!addDigit('0')) return false;
  }
  // A magnitude of 2^63 fits a signed 64-bit value only when negative.
  if (!negative && magnitude == kMaxMagnitude) return false;
  cents = negative ? static_cast<int64_t>(uint64_t{0} - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// ParseAmountToCents reads this form back to the same value. The sign is written separately
// because the dollar part of -5 cents is 0 and would lose it: the result is "-0.05".
std::string CentsToAmountText(int64_t cents) {
  const uint64_t magnitude =
      cents < 0 ? uint64_t{0} - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  const uint64_t fraction = magnitude % 100;
  return (cents < 0 ? "-" : "") + std::to_string(magnitude / 100) + "." +
         static_cast<char>('0' + fraction / 10) + static_cast<char>('0' + fraction % 10);
}

// Returns false for an out-of-range number, where FormatDollars throws. A trailing sign is not
// moved and therefore fails; exponents are accepted, so "1.5e2" gives 15000 cents.
bool DecimalTextToCents(const std::string& text, TCentsRounding rounding, int64_t& cents) {
  DecimalNumber number;
  if (!ParseDecimalNumber(Trim(text), number) || !WithinCurrencyRange(number)) return false;
  cents = RoundToCents(number, rounding);
  return true;
}

// Picks fixed positions and skips the separators unchecked: "2024-03-07 14:05:09" gives "20240307"
// here and "140509" in SqlDateToHHNNSS. A shorter text gives a shorter result.
std::string SqlDateToYYYYMMDD(const std::string& sqlDate) {
  return SubText(sqlDate, 1, 4) + SubText(sqlDate, 6, 2) + SubText(sqlDate, 9, 2);
}

std::string SqlDateToHHNNSS(const std::string& sqlDate) {
  return SubText(sqlDate, 12, 2) + SubText(sqlDate, 15, 2) + SubText(sqlDate, 18, 2);
}

// The length alone selects the layout; the characters are not checked. Six digits are read as
// YYMMDD in the 2000s, so "240307" gives "2024-03-07"; any other length than 6 or 8 gives an empty
// text.
std::string DateToSqlDate(const std::string& date) {
  if (date.size() == 6) {
    return "20" + date.substr(0, 2) + "-" + date.substr(2, 2) + "-" + date.substr(4, 2);
  }
  if (date.size() == 8) {
    return date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
  }
  return {};
}

std::string FormatDateMMDDYY(const std::string& date) {
  if (date.size() == 6) {
    return date.substr(2, 2) + "/" + date.substr(4, 2) + "/" + date.substr(0, 2);
  }
  if (date.size() == 8) {
    return date.substr(4, 2) + "/" + date.substr(6, 2) + "/" + date.substr(2, 2);
  }
  return {};
}

// Both colons are written even when digits are missing: "1405" gives "14:05:".
std::string FormatTimeHHNNSS(const std::string& time) {
  if (time.empty()) return {};
  return SubText(time, 1, 2) + ":" + SubText(time, 3, 2) + ":" + SubText(time, 5, 2);
}

std::string ExpiryMMYYToYYMM(const std::string& expiry) {
  if (expiry.size() != 4) return {};
  return expiry.substr(2, 2) + expiry.substr(0, 2);
}

// Swapping the two halves is its own inverse, so one function serves both directions.
std::string ExpiryYYMMToMMYY(const std::string& expiry) { return ExpiryMMYYToYYMM(expiry); }

std::string BoolToTF(bool value) { return value ? "T" : "F"; }

// Whatever is not in the list is false, including an empty text and one with surrounding blanks.
bool TextToBool(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper == "T" || upper == "TRUE" || upper == "Y" || upper == "YES" || upper == "1";
}

// Fields count from 0: in "a,b,c" field 1 is "b". A field past the end gives an empty text, just
// as an empty field does. Quotes have no special meaning here, unlike in SplitCommaText.
std::string DelimitedField(const std::string& text, char delimiter, int n) {
  std::string field;
  int passed = 0;
  for (char c : text) {
    if (c == delimiter) {
      if (++passed > n) break;
    } else if (passed == n) {
      field += c;
    }
  }
  return field;
}

// A text already long enough is returned whole, never cut.
std::string PadLeft(const std::string& text, char fill, int length) {
  if (length <= static_cast<int>(text.size())) return text;
  return std::string(static_cast<std::size_t>(length) - text.size(), fill) + text;
}

std::string PadRight(const std::string& text, char fill, int length) {
  if (length <= static_cast<int>(text.size())) return text;
  return text + std::string(static_cast<std::size_t>(length) - text.size(), fill);
}

std::string ReplaceCharacter(const std::string& text, char from, char to) {
  std::string result = text;
  for (char& c : result) {
    if (c == from) c = to;
  }
  return result;
}

std::string RemoveCharacter(const std::string& text, char character) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c != character) result += c;
  }
  return result;
}

namespace {

// Overwrites 1-based positions first..last with "X" unless the account is
// empty or already masked.
std::string MaskPositions(const std::string& account, std::size_t first, std::size_t keepLast) {
  // A leading "X" is what marks an account as already masked, so masking a second time changes
  // nothing.
  if (account.empty() || account[0] == 'X') return account;
  std::string masked = account;
  for (std::size_t pos = first; pos + keepLast <= masked.size(); ++pos) masked[pos - 1] = 'X';
  return masked;
}

}  // namespace

std::string MaskAccount(const std::string& account) { return MaskPositions(account, 1, 4); }

// For a 16-digit account this masks positions 7 to 12, keeping the first six and last four digits;
// MaskAccount masks 1 to 12.
std::string MaskAccountMiddle(const std::string& account) { return MaskPositions(account, 7, 4); }

// Writes value into a field whose start counts from 1, first extending the text with zeros to the
// field's end. A longer value is cut to the field, and a shorter one leaves the rest of the field
// as it was: "ABC" with start 5, length 2 and value "9" gives "ABC090".
std::string SetFixedField(const std::string& text, int start, int length,
                          const std::string& value) {
  std::string result = text;
  const int64_t fieldEnd = int64_t{start} + length - 1;
  if (fieldEnd > static_cast<int64_t>(result.size())) {
    result.append(static_cast<std::size_t>(fieldEnd - static_cast<int64_t>(result.size())), '0');
  }
  for (int i = 1; i <= length && i <= static_cast<int>(value.size()); ++i) {
    const int64_t position = int64_t{start} + i - 1;
    if (position >= 1) result[static_cast<std::size_t>(position - 1)] = value[i - 1];
  }
  return result;
}

bool ContainsNonPrintable(const std::string& text) {
  for (char c : text) {
    // Without the unsigned cast, bytes above 127 could be negative and be judged by the wrong
    // bound.
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code > 125) return true;
  }
  return false;
}

bool IsAmountKey(char key) {
  return key == '\b' || key == '+' || key == '-' || key == '.' || IsDigit(key);
}

bool IsDigitKey(char key) { return key == '\b' || IsDigit(key); }

// Inner quotes are doubled, which is the form SplitCommaText turns back into the same text.
std::string DoubleQuoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

namespace {

// Blanks and control characters around a separating comma.
bool IsSeparatorChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x01 && u <= 0x20;
}

}  // namespace

// Unquoted fields lose blanks around them, while quoted ones keep blanks and commas. "a,,b" gives
// three fields with an empty middle one, but a comma at the very end adds none. Every pass
// consumes at least a quote, a character or a comma, so the loop ends.
std::vector<std::string> SplitCommaText(const std::string& line) {
  std::vector<std::string> fields;
  const std::size_t n = line.size();
  std::size_t i = 0;
  while (i < n && IsSeparatorChar(line[i])) ++i;
  while (i < n) {
    std::string field;
    if (line[i] == '"') {
      ++i;
      // A quote that is never closed takes the rest of the line into the field.
      while (i < n) {
        if (line[i] == '"') {
          if (i + 1 < n && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
    } else {
      while (i < n && line[i] != ',') field += line[i++];
      while (!field.empty() && IsSeparatorChar(field.back())) field.pop_back();
    }
    fields.push_back(field);
    while (i < n && IsSeparatorChar(line[i])) ++i;
    // The comma is optional after a closing quote: in "a"b the b starts a field of its own.
    if (i < n && line[i] == ',') {
      ++i;
      while (i < n && IsSeparatorChar(line[i])) ++i;
    }
  }
  return fields;
}

}  // namespace quorlen
