/*
 * Pins the text conversions for amounts, counts, dates, flags, delimited fields, padding, account
 * masks and key filters. Most tests run a table of inputs and expected results through one
 * function and print the failing input. Bad input is mostly answered with a neutral value such as
 * "$0.00", 0 or an empty text. FormatDollars throws when an amount exceeds its range, and
 * ParseAmountToCents reports failure through its return value, so callers have to handle those two
 * differently.
 */
#include "common/base/text_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/base/qv_exception.h"

namespace quorlen {
namespace {

// One input and its expected output, shared by the tests whose function maps a text to a text.
struct TextCase {
  std::string input;
  std::string expected;
};

// The input is a whole number of pennies within 32 bits, with one sign before or after it. A
// trailing c, C or minus makes it negative, shown in parentheses: "1234-" gives ($12.34). A
// decimal point, an inner blank or a second sign letter gives $0.00. The value -9999999 also reads
// as zero in either sign form, while -9999998 is formatted normally.
TEST(TextHelpers, FormatPenniesReadsEverySignForm) {
  const std::vector<TextCase> cases = {
      {"", "$0.00"},          {"   ", "$0.00"},         {" 250 ", "$2.50"},
      {"250c", "($2.50)"},    {"1234C", "($12.34)"},    {"1234-", "($12.34)"},
      {"-1234", "($12.34)"},  {"250+", "$2.50"},        {"5", "$0.05"},
      {"1234", "$12.34"},     {"0", "$0.00"},           {"2.50", "$0.00"},
      {"-9999999", "$0.00"},  {"9999999-", "$0.00"},    {"9999998-", "($99999.98)"},
      {"C", "$0.00"},         {"+", "$0.00"},           {"-", "$0.00"},
      {"7", "$0.07"},         {"12 34", "$0.00"},       {"2147483647", "$21474836.47"},
      {"2147483648", "$0.00"}, {"-2147483648", "($21474836.48)"}, {"0x10", "$0.00"},
      {"250cc", "$0.00"},     {"\t250\r\n", "$2.50"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatPennies(c.input), c.expected) << '"' << c.input << '"';
}

// Rounding works on the decimal digits, so 1234.565 becomes 1234.57 and its negative becomes
// ($1234.57). An amount that rounds to zero loses its sign: -0.004 gives $0.00 without
// parentheses. Exponents are accepted, so 1.5E-2 is 0.015 and rounds to $0.02, but "1e" without
// digits counts as malformed and gives $0.00.
TEST(TextHelpers, FormatDollarsIsExactAndRoundsHalfAwayFromZero) {
  const std::vector<TextCase> cases = {
      {"", "$0.00"},
      {"abc", "$0.00"},
      {"12.5", "$12.50"},
      {"12.5C", "($12.50)"},
      {"12.5c", "($12.50)"},
      {"12.5-", "($12.50)"},
      {"12.5+", "$12.50"},
      {"-12.5", "($12.50)"},
      {"1234.567", "$1234.57"},
      {"1234.565", "$1234.57"},   // binary floating point would give 1234.56
      {"-1234.565", "($1234.57)"},
      {"0.005", "$0.01"},
      {"0.00499999", "$0.00"},
      {"-0.004", "$0.00"},
      {"1.005", "$1.01"},
      {"2.675", "$2.68"},
      {".5", "$0.50"},
      {"5.", "$5.00"},
      {".", "$0.00"},
      {"1e3", "$1000.00"},
      {"1.5E-2", "$0.02"},
      {"1e-999999999999", "$0.00"},
      {"1e", "$0.00"},
      {"1,000.00", "$0.00"},
      {"$5", "$0.00"},
      {"C", "$0.00"},
      {"000123.40", "$123.40"},
      {"922337203685477.5807", "$922337203685477.58"},
      {"-922337203685477.5807", "($922337203685477.58)"},
      {"922337203685477.5807000", "$922337203685477.58"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDollars(c.input), c.expected) << '"' << c.input << '"';
}

// The limit is the largest 64-bit integer divided by 10000, which is 922337203685477.5807. One
// ten-thousandth more throws instead of turning into $0.00 as malformed text does. A huge exponent
// must end the same way.
TEST(TextHelpers, FormatDollarsThrowsBeyondTheCurrencyRange) {
  for (const std::string text : {"922337203685477.5808", "1000000000000000", "1e16",
                                 "9223372036854775807c", "1e999999999999"}) {
    EXPECT_THROW(FormatDollars(text), EQuorlenError) << text;
  }
}

// Takes the same sign forms as FormatPennies but returns the plain number. Text that is no number,
// a value beyond 32 bits and -9999999 all give 0, so a caller cannot tell them from a real zero.
TEST(TextHelpers, SignedTextToIntTakesTrailingSigns) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"12-", -12}, {"-12", -12}, {"12c", -12}, {"12C", -12}, {"12+", 12}, {" 12 ", 12},
      {"+", 0},     {"-", 0},     {"c", 0},     {"", 0},      {"  ", 0},    {"x", 0},
      {"-9999999", 0}, {"1.5", 0}, {"2147483647", 2147483647}, {"2147483648", 0},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(SignedTextToInt(text), expected) << text;
}

// A valid count keeps its own digits, only trimmed, so " 007 " stays 007 and "+5" keeps its plus.
// A negative one swaps its minus for parentheses, which also works for -2147483648, whose positive
// value does not fit in 32 bits. Trailing signs are not accepted here: "3-" gives 0.
TEST(TextHelpers, FormatCount) {
  const std::vector<TextCase> cases = {
      {"-3", "(3)"}, {"3", "3"},   {"x", "0"},       {"", "0"},      {" 007 ", "007"},
      {"+5", "+5"},  {"-0", "-0"}, {"-9999999", "0"}, {"3-", "0"},    {"-2147483648", "(2147483648)"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatCount(c.input), c.expected) << c.input;
}

// Blanks matter only for deciding whether the text is empty. Any other text comes back with its
// blanks.
TEST(TextHelpers, EmptyToZeroKeepsTextUntrimmed) {
  EXPECT_EQ(EmptyToZero(""), "0");
  EXPECT_EQ(EmptyToZero(" \t"), "0");
  EXPECT_EQ(EmptyToZero(" 5 "), " 5 ");
}

// Amounts are read exactly into 64-bit cents. A third decimal is allowed only where it changes
// nothing: 12.340 is 1234 cents, while 12.345 is refused and not rounded. The lowest value,
// -92233720368547758.08, has no positive counterpart, so it cannot be read by negating a positive
// result.
TEST(TextHelpers, ParseAmountToCents) {
  const std::vector<std::pair<std::string, int64_t>> good = {
      {"12.34", 1234}, {"-0.05", -5},   {"+1", 100},      {"0", 0},        {"-0.00", 0},
      {".5", 50},      {"5.", 500},     {" 7.10 ", 710},  {"12.340", 1234}, {"0012.3", 1230},
      {"92233720368547758.07", std::numeric_limits<int64_t>::max()},
      {"-92233720368547758.08", std::numeric_limits<int64_t>::min()},
  };
  for (const auto& [text, expected] : good) {
    // Starts at -1, which no good case expects, so a result of 0 proves that the function wrote
    // it.
    int64_t cents = -1;
    EXPECT_TRUE(ParseAmountToCents(text, cents)) << text;
    EXPECT_EQ(cents, expected) << text;
  }
  for (const std::string text : {"", " ", "-", "+", ".", "-.", "1,000", "$5", "1e3", "12.345",
                                 "12.3c", "12-", "1 2", "--1", "0x10", "92233720368547758.08",
                                 "-92233720368547758.09", "99999999999999999999"}) {
    int64_t cents = 42;
    EXPECT_FALSE(ParseAmountToCents(text, cents)) << '"' << text << '"';
    // A failed parse leaves the caller's variable as it was.
    EXPECT_EQ(cents, 42) << text;
  }
}

TEST(TextHelpers, CentsToAmountTextRoundTrips) {
  EXPECT_EQ(CentsToAmountText(1234), "12.34");
  EXPECT_EQ(CentsToAmountText(-5), "-0.05");
  EXPECT_EQ(CentsToAmountText(0), "0.00");
  EXPECT_EQ(CentsToAmountText(-100), "-1.00");
  // Both ends of the 64-bit range are included because the minimum cannot be negated before it is
  // printed.
  for (const int64_t cents : {int64_t{0}, int64_t{7}, int64_t{-99}, int64_t{123456789},
                              std::numeric_limits<int64_t>::max(),
                              std::numeric_limits<int64_t>::min()}) {
    int64_t back = 0;
    ASSERT_TRUE(ParseAmountToCents(CentsToAmountText(cents), back)) << cents;
    EXPECT_EQ(back, cents);
  }
}

// The cutters work by position and do not check that the text is a real date.
TEST(TextHelpers, DateCutters) {
  EXPECT_EQ(SqlDateToYYYYMMDD("2026-12-13 09:05:07"), "20261213");
  EXPECT_EQ(SqlDateToHHNNSS("2026-12-13 09:05:07"), "090507");
  EXPECT_EQ(SqlDateToYYYYMMDD("2026-12"), "202612");  // short input is cut, never read past
  EXPECT_EQ(SqlDateToHHNNSS("2026-12-13"), "");

  // Only 6 or 8 characters are accepted. The short form gets the century 20, so 261213 becomes
  // 2026-12-13.
  const std::vector<TextCase> sqlDates = {
      {"261213", "2026-12-13"}, {"20261213", "2026-12-13"}, {"1213", ""}, {"", ""},
      {"2612130", ""},
  };
  for (const auto& c : sqlDates) EXPECT_EQ(DateToSqlDate(c.input), c.expected) << c.input;

  const std::vector<TextCase> shortDates = {
      {"261213", "12/13/26"}, {"20261213", "12/13/26"}, {"19991231", "12/31/99"}, {"1213", ""},
  };
  for (const auto& c : shortDates) EXPECT_EQ(FormatDateMMDDYY(c.input), c.expected) << c.input;

  EXPECT_EQ(FormatTimeHHNNSS("093015"), "09:30:15");
  // Missing seconds leave the second colon in place, while an empty time gives an empty text.
  EXPECT_EQ(FormatTimeHHNNSS("0930"), "09:30:");
  EXPECT_EQ(FormatTimeHHNNSS(""), "");
}

// Both directions swap the two halves of the text, and any length other than four gives an empty
// result.
TEST(TextHelpers, ExpirySwapsOnlyFourCharacters) {
  EXPECT_EQ(ExpiryMMYYToYYMM("1208"), "0812");
  EXPECT_EQ(ExpiryYYMMToMMYY("0812"), "1208");
  EXPECT_EQ(ExpiryMMYYToYYMM("128"), "");
  EXPECT_EQ(ExpiryYYMMToMMYY("12/08"), "");
}

TEST(TextHelpers, YesNoTexts) {
  EXPECT_EQ(BoolToTF(true), "T");
  EXPECT_EQ(BoolToTF(false), "F");
  // Matching ignores case but does not trim, so "yes " with a blank counts as false, as does any
  // unlisted text.
  for (const std::string text : {"T", "t", "TRUE", "True", "Y", "y", "YES", "yes", "1"}) {
    EXPECT_TRUE(TextToBool(text)) << text;
  }
  for (const std::string text : {"", "F", "0", "N", "no", " yes", "yes ", "2", "YE", "TRUEX"}) {
    EXPECT_FALSE(TextToBool(text)) << '"' << text << '"';
  }
}

// Fields are numbered from 0. An empty field, a number past the end and a negative number all give
// an empty text: in "a,b,,c" field 2 is empty and field 4 does not exist, yet both answers look
// alike.
TEST(TextHelpers, DelimitedField) {
  struct Case {
    std::string text;
    char delimiter;
    int n;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a,b,,c", ',', 0, "a"}, {"a,b,,c", ',', 1, "b"}, {"a,b,,c", ',', 2, ""},
      {"a,b,,c", ',', 3, "c"}, {"a,b,,c", ',', 4, ""},  {"a;b", ';', 5, ""},
      {",x", ',', 0, ""},      {"x,", ',', 1, ""},      {"", ',', 0, ""},
      {"abc", ',', 0, "abc"},  {"a,b", ',', -1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DelimitedField(c.text, c.delimiter, c.n), c.expected) << c.text << " " << c.n;
  }
}

// The width is a minimum, so longer text passes whole and a negative width changes nothing.
TEST(TextHelpers, PaddingNeverCuts) {
  EXPECT_EQ(PadLeft("12345", '0', 3), "12345");
  EXPECT_EQ(PadLeft("12", '0', 5), "00012");
  EXPECT_EQ(PadRight("12", ' ', 5), "12   ");
  EXPECT_EQ(PadRight("12345", ' ', 3), "12345");
  EXPECT_EQ(PadLeft("", '*', 2), "**");
  EXPECT_EQ(PadLeft("ab", '*', -1), "ab");
}

TEST(TextHelpers, ReplaceAndRemoveCharacters) {
  EXPECT_EQ(ReplaceCharacter("a,b,c", ',', ';'), "a;b;c");
  EXPECT_EQ(RemoveCharacter(" 4111 1111 1111 1111 ", ' '), "4111111111111111");
  EXPECT_EQ(RemoveCharacter("", ' '), "");
}

TEST(TextHelpers, AccountMasks) {
  // Keeps the last four characters and puts an X for each one before them, so 16 digits give 12 X.
  // Four characters or fewer stay readable.
  const std::vector<TextCase> lastFour = {
      {"ABCDEFGHIJ", "XXXXXXGHIJ"}, {"4111111111111111", "XXXXXXXXXXXX1111"},
      {"XXXX1234", "XXXX1234"},     {"1234", "1234"},
      {"12345", "X2345"},           {"", ""},
      {"x2345678", "XXXX5678"},     // only an upper-case X marks a masked account
  };
  for (const auto& c : lastFour) EXPECT_EQ(MaskAccount(c.input), c.expected) << c.input;

  // Keeps the first six and last four characters, so masking begins at 11 characters, where a
  // single X appears. Text that starts with an upper-case X is left as it is.
  const std::vector<TextCase> middle = {
      {"ABCDEFGHIJKLMNOP", "ABCDEFXXXXXXMNOP"}, {"4111111111111111", "411111XXXXXX1111"},
      {"1234567890", "1234567890"},             {"12345678901", "123456X8901"},
      {"XBCDEFGHIJKLMNOP", "XBCDEFGHIJKLMNOP"}, {"", ""},
  };
  for (const auto& c : middle) EXPECT_EQ(MaskAccountMiddle(c.input), c.expected) << c.input;
}

// Positions count from 1. Text that is too short is first filled with zeros up to the end of the
// field: for "AB", start 5 and length 3 the end is 5 + 3 - 1 = 7, giving AB00000, and "xy" then
// lands on positions 5 and 6 as AB00xy0.
TEST(TextHelpers, SetFixedField) {
  struct Case {
    std::string text;
    int start;
    int length;
    std::string value;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"AB", 5, 3, "xy", "AB00xy0"},
      {"ABCDEFGH", 2, 3, "xyz", "AxyzEFGH"},     // characters after the field stay
      {"ABCDEFGH", 2, 3, "x", "AxCDEFGH"},       // a short value keeps earlier content
      {"ABCDEFGH", 2, 3, "vwxyz", "AvwxEFGH"},   // a long value is cut to the field
      {"", 1, 4, "12", "1200"},
      {"AB", 1, 0, "xyz", "AB"},
      {"AB", 0, 3, "xyz", "yz"},                 // no position 0: its character is dropped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SetFixedField(c.text, c.start, c.length, c.value), c.expected)
        << c.text << " " << c.start << " " << c.length << " " << c.value;
  }
}

// The accepted range is narrower than printable ASCII, since the tilde is already refused while
// the braces pass. The bytes 0xe9 and 0xff are negative where char is signed, so they have to be
// caught there too.
TEST(TextHelpers, ContainsNonPrintable) {
  EXPECT_FALSE(ContainsNonPrintable(""));
  EXPECT_FALSE(ContainsNonPrintable("4111 1111 }{ !"));
  EXPECT_TRUE(ContainsNonPrintable("4111~"));
  EXPECT_TRUE(ContainsNonPrintable(std::string("41\x7f", 3)));
  EXPECT_TRUE(ContainsNonPrintable("41\x1f"));
  // The explicit length keeps the NUL in the string; without it the text would end at "41" and
  // pass as printable.
  EXPECT_TRUE(ContainsNonPrintable(std::string("41\0", 3)));
  EXPECT_TRUE(ContainsNonPrintable("41\xe9"));
  EXPECT_TRUE(ContainsNonPrintable("41\xff"));
}

// Both filters let backspace through so that typing can be corrected. Signs and the decimal point
// belong to amounts only.
TEST(TextHelpers, KeyFilters) {
  for (const char key : std::string("\b+-.0123456789")) EXPECT_TRUE(IsAmountKey(key)) << key;
  for (const char key : std::string("\b0123456789")) EXPECT_TRUE(IsDigitKey(key)) << key;
  for (const char key : std::string("aE, /:\x7f")) EXPECT_FALSE(IsAmountKey(key)) << key;
  for (const char key : std::string("+-. a/:")) EXPECT_FALSE(IsDigitKey(key)) << key;
}

TEST(TextHelpers, TrimAndSubText) {
  // The explicit length of 11 brings the leading NUL into the string, and Trim removes it like a
  // blank.
  EXPECT_EQ(Trim(std::string("\0 \t ab c\r\n ", 11)), "ab c");
  EXPECT_EQ(Trim("\xa0x\xa0"), "\xa0x\xa0");  // only codes up to 32 are blanks
  // Positions count from 1: start 3 with count 2 gives "cd". A count past the end is cut, and a
  // start past the end gives an empty text.
  EXPECT_EQ(SubText("abcdef", 3, 2), "cd");
  EXPECT_EQ(SubText("abcdef", 5, 10), "ef");
  EXPECT_EQ(SubText("abcdef", 7, 1), "");
  EXPECT_EQ(SubText("abcdef", 2, 0), "");
}

}  // namespace
}  // namespace quorlen
