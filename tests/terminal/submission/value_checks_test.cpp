/*
 * Pins down the small text helpers behind the terminal's entry fields, printed names, result texts
 * and exports. Each test runs one table of inputs through one helper, or through two for the
 * result letters, and names the failing input in its message. The helpers share no state, so the
 * tests can run in any order. Many rows record leniency or exact spacing that callers would notice
 * if it changed.
 */
#include "terminal/submission/value_checks.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

// Month and day are checked only against fixed ranges, so "023100" passes as February 31. The year
// may be a single digit, as in "12319", and a seventh character is accepted, but "1231" has no
// year and fails.
TEST(ValueChecksTest, DatesAreMonthDayYearPairs) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"123199", true},   {"133199", false}, {"120099", false}, {"1231", false},   {"1231990", true},
      {"023100", true},   {"000199", false}, {"12319", true},  {"1a3199", false}, {"", false},
      {"-13199", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidDateMMDDYY(c.text), c.valid) << c.text;
}

// Amounts are read exactly as decimals and rounded once.
TEST(ValueChecksTest, AmountTextsAreFormattedWithTwoDecimals) {
  // Halves round away from zero: "1.005" gives "1.01", where a binary double just below 1.005
  // would give "1.00". Rounding in two steps would turn "1.004999" into 1.005 and then 1.01.
  struct Case {
    const char* text;
    bool ok;
    const char* result;
  } cases[] = {
      {"5", true, "5.00"},         {"-2.5", true, "-2.50"},     {"abc", false, "abc"},
      {"1.005", true, "1.01"},     {"-1.005", true, "-1.01"},   {"1.004999", true, "1.00"},
      {"0.125", true, "0.13"},     {" 12.3 ", true, "12.30"},   {".5", true, "0.50"},
      {"1e3", true, "1000.00"},    {"1,000", false, "1,000"},   {"", false, ""},
      {"1.15", true, "1.15"},      {"5-", false, "5-"},
  };
  for (const Case& c : cases) {
    // FormatAmountText rewrites its argument, so each case needs its own string; text it refuses
    // must come back unchanged.
    std::string text = c.text;
    EXPECT_EQ(FormatAmountText(text), c.ok) << c.text;
    EXPECT_EQ(text, c.result) << c.text;
  }
}

// Unlike FormatAmountText this cuts off the rest: "0.125" gives 12 here but "0.13" there. The
// arithmetic must be decimal, since 4.35 * 100 in doubles is just under 435 and would truncate to
// 434. Unreadable or empty text gives "0", which a caller cannot tell from a real zero.
TEST(ValueChecksTest, AmountsTurnIntoCentsTruncatedTowardZero) {
  struct Case {
    const char* text;
    const char* cents;
  } cases[] = {
      {"12.25", "1225"}, {"-1.5", "-150"}, {"0.125", "12"},  {"abc", "0"},   {"1.15", "115"},
      {"1.05", "105"},   {"0.29", "29"},   {"-0.999", "-99"}, {"2", "200"},  {"", "0"},
      {"4.35", "435"},   {"1e-3", "0"},    {"99999.99", "9999999"},
  };
  for (const Case& c : cases) EXPECT_EQ(AmountToCents(c.text), c.cents) << c.text;
}

// Length decides here and letters are allowed, so "K1A0B1" passes while the ten characters of
// "12345-6789" do not.
TEST(ValueChecksTest, ZipCodesHaveFiveSixOrNineCharacters) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"12345", true}, {"K1A0B1", true}, {"123456789", true}, {"12345-6789", false}, {"1234", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidZip(c.text), c.valid) << c.text;
}

// The parts between slashes are trimmed, reversed and each followed by a space, so "A/B/C" becomes
// "C B A " with a space at the end. An empty surname still adds its space, hence two after
// "/JANE". A name without a slash is only trimmed.
TEST(ValueChecksTest, CardholderNamesComeOutFirstNameFirst) {
  struct Case {
    const char* name;
    const char* printed;
  } cases[] = {
      {"DOE/JANE Q", "JANE Q DOE "},
      {"SMITH/JOHN", "JOHN SMITH "},
      {"  JANE DOE  ", "JANE DOE"},
      {"/JANE", "JANE  "},
      {" DOE / JANE ", "JANE DOE "},
      {"A/B/C", "C B A "},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatCardholderName(c.name), c.printed) << c.name;
}

// Letters are case-sensitive and the two tables are separate: 'F' has a meaning only for CVV, 'B'
// and 'Z' only for AVS.
TEST(ValueChecksTest, ResultLettersHaveTheirTexts) {
  struct Case {
    char code;
    const char* avs;
    const char* cvv;
  } cases[] = {
      {'Y', "Address and five-digit ZIP match", "CVV2 Match"},
      {'y', "Unknown result", "Unknown result"},
      {'B', "Address matches, postal code not verified due to incomatible format", "Unknown result"},
      {'N', "Address and ZIP does not match", "CVV2 No Match"},
      {'S', "Card type not supported",
       "CVV2 should be on the card, but merchant has indicated that CVV2 is not present"},
      {'F', "Unknown result", "CVV2 No Match"},
      {'Z', "Five-digit ZIP matches, address does not", "Unknown result"},
      {'\0', "Unknown result", "Unknown result"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AvsResultText(c.code), c.avs) << c.code;
    EXPECT_EQ(CvvResultText(c.code), c.cvv) << c.code;
  }
}

// A name without a short form, or in another case, comes back unchanged rather than empty.
TEST(ValueChecksTest, TransactionTypesHaveShortNamesForTheExports) {
  struct Case {
    const char* name;
    const char* shortName;
  } cases[] = {
      {"CC Purchase", "CCPurchase"},          {"CC Pre-Auth Completion", "CCPreAComp"},
      {"eCheck Deposit", "ECheckDep"},        {"DB Return Override", "DBRetOvr"},
      {"CC Force Override", "CC Force Override"}, {"Totals Review", "Totals Review"},
      {"cc purchase", "cc purchase"},         {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TranTypeShortName(c.name), c.shortName) << c.name;
}

}  // namespace
}  // namespace quorlen
