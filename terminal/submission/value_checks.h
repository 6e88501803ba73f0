#pragma once
// The terminal's checks of what the clerk typed and its display texts: dates,
// ZIP codes, amounts, the cardholder name of a swipe, AVS and CVV2 results
// and the short transaction-type names of the comma-separated exports. None
// keeps state, reads settings or raises. Amounts are read exactly as
// decimals, never through binary floating point.
#include <string>

namespace quorlen {

// Month, day and year as the pairs at 1-2, 3-4 and 5-6: 1-12, 1-31, 0-99. A
// pair that is missing or no number fails; later characters and the number
// of days of the month are not checked.
bool IsValidDateMMDDYY(const std::string& text);

// An amount text made "0.00"-formatted (rounded once, half away from zero);
// false, the text unchanged, when it is not a number.
bool FormatAmountText(std::string& text);

// Exactly 5, 6 or 9 characters.
bool IsValidZip(const std::string& text);

// The amount in whole cents, truncated toward zero ("0.125" 12, "-1.5"
// -150), as decimal text; "0" for a text that is not an amount.
std::string AmountToCents(const std::string& text);

// A track name "LAST/FIRST" with its parts in reverse order, each trimmed and
// followed by a blank ("FIRST LAST "); a name without '/' trimmed.
std::string FormatCardholderName(const std::string& name);

// The texts of an AVS and a CVV2 result letter (upper case only); "Unknown
// result" for any other character.
std::string AvsResultText(char code);
std::string CvvResultText(char code);

// The short name of a full transaction-type name; any other name unchanged.
std::string TranTypeShortName(const std::string& name);

}  // namespace quorlen
