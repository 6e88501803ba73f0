/*
 * Checks typed dates, ZIP codes and amounts, and turns result letters and names into display text.
 * The AVS and CVV2 lookups hand their constant tables to one shared search, while the transaction
 * names have a loop of their own that falls back to the input. Both amount functions read the text
 * into whole cents through the same helper and differ in rounding and in what an unreadable text
 * gives.
 */
#include "terminal/submission/value_checks.h"

#include <cstdint>

#include "common/base/text_helpers.h"

namespace quorlen {

namespace {

struct TCodeText {
  char code;
  const char* text;
};

// Kept apart from the CVV2 table because the two share letters: 'P' is an unverified address here,
// but a CVV2 that was not processed there.
constexpr TCodeText kAvsResults[] = {
    {'A', "Address matches, ZIP does not"},
    {'B', "Address matches, postal code not verified due to incomatible format"},
    {'C', "Address and postal code not verified due to incompatible format"},
    {'D', "Address and postal code match"},
    {'E', "Ineligible transaction"},
    {'G', "Address information unavailable"},
    {'I', "Address not verified"},
    {'M', "Address and postal code match"},
    {'N', "Address and ZIP does not match"},
    {'P', "Address and postal code not verified due to incompatible format"},
    {'R', "Retry (system unavailable or timed out)"},
    {'S', "Card type not supported"},
    {'U', "Address information unavailable"},
    {'W', "Nine-digit ZIP matched, address does not"},
    {'X', "Exact match (nine-digit ZIP and address matches)"},
    {'Y', "Address and five-digit ZIP match"},
    {'Z', "Five-digit ZIP matches, address does not"},
};

constexpr TCodeText kCvvResults[] = {
    {'F', "CVV2 No Match"},
    {'M', "CVV2 Match"},
    {'N', "CVV2 No Match"},
    {'P', "CVV2 not processed"},
    {'S', "CVV2 should be on the card, but merchant has indicated that CVV2 is not present"},
    {'T', "CVV2 Match"},
    {'U', "Issuer is not certified or has not provided Visa the encryption keys or both"},
    {'Y', "CVV2 Match"},
};

struct TShortName {
  const char* name;
  const char* shortName;
};

// Names are compared whole and case-sensitively, so "CC Pre-Auth" never matches the row of "CC
// Pre-Auth Completion", whatever the row order.
constexpr TShortName kShortNames[] = {
    {"CC Purchase", "CCPurchase"},
    {"CC Purchase Override", "CCPurchOvr"},
    {"CC Force", "CCForce"},
    {"CC Pre-Auth Completion", "CCPreAComp"},
    {"CC Return", "CCReturn"},
    {"CC Return Override", "CCRetOvr"},
    {"CC Void", "CCVoid"},
    {"CH Verification", "CHVerify"},
    {"CC Pre-Auth", "CCPreAuth"},
    {"DB Purchase", "DBPurchase"},
    {"DB Return", "DBReturn"},
    {"DB Purchase Override", "DBPurchOvr"},
    {"DB Return Override", "DBRetOvr"},
    {"CC Adjustment", "CCAdjust"},
    {"CC Partial Reversal", "CCPartRev"},
    {"eCheck Verify", "ECheckVer"},
    {"eCheck Override", "ECheckOvr"},
    {"eCheck Void", "ECheckVoid"},
    {"eCheck Deposit", "ECheckDep"},
};

// N is deduced from the array passed in, so a table can gain rows without a count to update.
template <std::size_t N>
std::string CodeText(const TCodeText (&table)[N], char code) {
  for (const TCodeText& row : table) {
    if (row.code == code) return row.text;
  }
  return "Unknown result";
}

// A pair of the text as a whole number; -1 when it is missing or no number.
int PairValue(const std::string& text, int position) {
  int32_t value = -1;
  return TryTextToInt(SubText(text, position, 2), value) ? value : -1;
}

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

// The -1 of a failed pair lies below each low bound, even the year's 0. "130126" fails on month
// 13; "0230" fails because its third pair is missing.
bool IsValidDateMMDDYY(const std::string& text) {
  return InRange(PairValue(text, 1), 1, 12) && InRange(PairValue(text, 3), 1, 31) && InRange(PairValue(text, 5), 0, 99);
}

bool FormatAmountText(std::string& text) {
  int64_t cents = 0;
  // The text is written only after the reading succeeded. "0.125" becomes 13 cents here, against
  // 12 in AmountToCents.
  if (!DecimalTextToCents(text, TCentsRounding::HalfAwayFromZero, cents)) return false;
  text = CentsToAmountText(cents);
  return true;
}

// Only the length counts: "12345-6789" has ten characters with its hyphen and fails.
bool IsValidZip(const std::string& text) { return text.size() == 5 || text.size() == 6 || text.size() == 9; }

std::string AmountToCents(const std::string& text) {
  int64_t cents = 0;
  return DecimalTextToCents(text, TCentsRounding::TowardZero, cents) ? std::to_string(cents) : "0";
}

std::string FormatCardholderName(const std::string& name) {
  if (name.find('/') == std::string::npos) return Trim(name);
  std::string result;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    // Each part goes in front of what is gathered so far, which reverses the order: "A/B/C" grows
    // as "A ", "B A ", "C B A ".
    result = Trim(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start)) + " " + result;
    if (slash == std::string::npos) return result;
    start = slash + 1;
  }
}

std::string AvsResultText(char code) { return CodeText(kAvsResults, code); }

std::string CvvResultText(char code) { return CodeText(kCvvResults, code); }

std::string TranTypeShortName(const std::string& name) {
  for (const TShortName& row : kShortNames) {
    if (name == row.name) return row.shortName;
  }
  return name;
}

}  // namespace quorlen
