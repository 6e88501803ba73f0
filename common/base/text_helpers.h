#pragma once
// Text, amount and date conversions shared by every program: amounts in cents
// or dollars to display texts, database date texts to the compact forms of the
// records, expiries, delimited and fixed-position fields, padded and masked
// account numbers, and the key filters of the edit boxes.
//
// Texts are 8-bit strings; positions given to these functions count from 1.
// Nothing here keeps state, so every function is safe on every thread. Bad
// input gives a documented fallback ("$0.00", "0", 0, the empty text) instead
// of an error; only FormatDollars throws, for a number beyond the currency
// range. No conversion depends on the locale, and no amount ever passes
// through binary floating point.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ascii_text.h"

namespace quorlen {


// The sub-text from 1-based `position` with `length` characters: empty when
// the position lies past the end (or the length is not positive), cut at the
// end of the text when the length reaches past it. A position below 1 reads
// as 1.
std::string SubText(const std::string& text, int position, int length);

// Accepts an optional sign and decimal digits, nothing else (no blanks), as a
// signed 32-bit number.
[[nodiscard]] bool TryTextToInt(const std::string& text, int32_t& value);

// ---- Amounts and counts ---------------------------------------------------

// Display format of amounts "$###0.00;($###0.00)": "$12.34", "($12.34)".
std::string FormatCentsForDisplay(int64_t cents);

// Amount text in cents (trailing "c", "C" or "-" means negative, "+" positive)
// to the display format; "$0.00" when it is not a 32-bit integer.
std::string FormatPennies(const std::string& text);
// Cents as dollars with two decimals and no '$'.
std::string CentsAsDollars(const std::string& cents);

// Amount text in dollars (same sign suffixes; "1.5", "-2", "1e3" all read) to
// the display format, rounded half away from zero to cents; "$0.00" when it is
// not a number. Throws EQuorlenError for a number outside the currency range
// -922337203685477.5807 .. 922337203685477.5807.
std::string FormatDollars(const std::string& text);

// Integer value of a text with an optional trailing sign character; 0 when it
// does not convert.
int SignedTextToInt(const std::string& text);

// A count for a report column: "0" for blank or bad text, "(3)" for -3, other
// values as the trimmed text itself ("007" stays "007").
std::string FormatCount(const std::string& text);

// "0" for a blank text, otherwise the text unchanged (not trimmed).
std::string EmptyToZero(const std::string& text);

// The exact amount parser for dollar texts of requests, records and settings.
// Accepted: blanks around the text, an optional leading "+" or "-", decimal
// digits with an optional point and at most two decimals (further decimals
// only when they are zeros, so nothing is ever rounded away); at least one
// digit. ".5" is 50 cents, "5." is 500. Refused (false, `cents` untouched):
// anything else, such as "", "-", "1,000", "$5", "1e3", "12.345", a trailing
// sign, or a value beyond the range of int64 cents.
[[nodiscard]] bool ParseAmountToCents(const std::string& text, int64_t& cents);

// Cents as an amount text with two decimals: "12.34", "-0.05", "0.00".
std::string CentsToAmountText(int64_t cents);

// An amount text as a floating-point conversion reads it (blanks around it, a
// leading sign, any number of decimals, an exponent: "5", "-2.5", "0.125",
// "1e3"), kept exact and brought to whole cents by one rounding: half away
// from zero, or toward zero. False (`cents` untouched) when it is not such a
// number or lies beyond the currency range.
enum class TCentsRounding { HalfAwayFromZero, TowardZero };
[[nodiscard]] bool DecimalTextToCents(const std::string& text, TCentsRounding rounding, int64_t& cents);

// ---- Dates, times and expiries --------------------------------------------

// "YYYY-MM-DD hh:nn:ss" to "YYYYMMDD" / "hhnnss"; the input is not checked.
std::string SqlDateToYYYYMMDD(const std::string& sqlDate);
std::string SqlDateToHHNNSS(const std::string& sqlDate);

// "YYMMDD" (taken as 20YY) or "YYYYMMDD" to "YYYY-MM-DD"; empty for any other
// length. The parts are not checked.
std::string DateToSqlDate(const std::string& date);

// "YYMMDD" or "YYYYMMDD" to "MM/DD/YY"; empty for any other length.
std::string FormatDateMMDDYY(const std::string& date);

// "hhnnss" to "hh:nn:ss"; empty stays empty ("0930" gives "09:30:").
std::string FormatTimeHHNNSS(const std::string& time);

// Swap the two halves of a four-character expiry; empty for any other length.
std::string ExpiryMMYYToYYMM(const std::string& expiry);
std::string ExpiryYYMMToMMYY(const std::string& expiry);

// ---- Text fields ----------------------------------------------------------

// "T" / "F".
std::string BoolToTF(bool value);

// True for "T", "TRUE", "Y", "YES" and "1" in any case; blanks around the text
// make it false.
bool TextToBool(const std::string& text);

// The n-th field (from 0) of a delimited text; empty fields between
// consecutive delimiters, empty beyond the last field.
std::string DelimitedField(const std::string& text, char delimiter, int n);

// Fill to `length` in front / behind; a longer text is never cut.
std::string PadLeft(const std::string& text, char fill, int length);
std::string PadRight(const std::string& text, char fill, int length);

std::string ReplaceCharacter(const std::string& text, char from, char to);
std::string RemoveCharacter(const std::string& text, char character);

// Account masks. A text starting with "X" is taken as already masked.
// MaskAccount keeps the last four characters; MaskAccountMiddle keeps the
// first six and the last four.
std::string MaskAccount(const std::string& account);
std::string MaskAccountMiddle(const std::string& account);

// Writes `value` into the field at 1-based `start` with `length` characters,
// first filling the text with "0" up to the field's end. Field positions the
// value does not reach keep what they held; characters after the field stay.
// Positions before 1 do not exist: value characters that would land there are
// dropped.
std::string SetFixedField(const std::string& text, int start, int length,
                          const std::string& value);

// True when a character is below 32 or above 125 ("~" counts): the mark of an
// account number that did not decrypt cleanly.
bool ContainsNonPrintable(const std::string& text);

// A field of a comma-separated request or answer line: in double quotes, a
// double quote inside doubled.
std::string DoubleQuoted(const std::string& text);

// Reads such a line back: quoted fields run to their closing quote (a doubled
// quote stands for one); an unquoted field runs to the next comma, blanks
// inside it included; blanks and control characters around the separating
// comma belong to the separator; a comma at the very end adds no field.
std::vector<std::string> SplitCommaText(const std::string& line);

// ---- Key filters of the edit boxes -----------------------------------------

// Backspace (8), "+", "-", "." and the digits.
bool IsAmountKey(char key);
// Backspace (8) and the digits.
bool IsDigitKey(char key);

}  // namespace quorlen
