/*
 * Holds the lookups that reports share: card type from an account's leading digits, captions for
 * gift types and detail columns, delimited text splitting, and the local offset from Eastern time.
 * The captions come from constant tables searched row by row, with a fallback text when no row
 * matches. CardTypeName builds on GetCardType and turns its number into a brand name. Nothing here
 * keeps state between calls, though the time offset reads the process's time zone settings.
 */
#include "common/store/report_utility.h"

#include <array>
#include <charconv>
#include <ctime>
#include <utility>

#include "common/base/qv_constants.h"
#include "common/base/qv_exception.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

// The first `n` characters read as a decimal integer (optional sign).
int Prefix(const std::string& account, size_t n) {
  const std::string text = account.substr(0, n);
  const char* first = text.data();
  const char* last = first + text.size();
  // std::from_chars takes a minus sign but no plus sign, so a leading plus is stepped over by
  // hand.
  if (first != last && *first == '+') ++first;
  int value = 0;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // Requiring ptr to reach the end refuses a partly numeric prefix: "4X" parses as 4 but stops at
  // the X, so it raises.
  if (first == last || ec != std::errc() || ptr != last) {
    throw EQuorlenError("'" + text + "' is not a valid integer value");
  }
  return value;
}

// Card type numbers of the report utility and their brand names.
constexpr std::array<std::pair<int, const char*>, 6> kCardTypeNumbers = {{
    {1, CardTypeNames[1]},  // MasterCard
    {2, CardTypeNames[2]},  // VISA
    {3, CardTypeNames[3]},  // American Express
    {4, CardTypeNames[4]},  // Diners Club
    {5, CardTypeNames[5]},  // Discover
    {7, CardTypeNames[6]},  // JCB
}};

// Headings of the detail columns that have one.
constexpr std::pair<int, const char*> kColumnCaptions[] = {
    {-1, "No Field"},      {1, "Tran Type"},     {2, "CC Entry"},      {3, "Account"},
    {4, "Exp"},            {5, "Verbiage"},      {6, "Item #"},        {7, "Batch #"},
    {8, "Batch $"},        {9, "Date"},          {10, "Time"},         {11, "Action Code"},
    {12, "Approval Code"}, {13, "Approved $"},   {14, "Approved $2"},  {15, "Track Data"},
    {16, "Receipt"},       {17, "Customer"},     {18, "State"},        {19, "Shift"},
    {20, "Clerk"},         {21, "Auth Char"},    {22, "Auth Trans ID"}, {23, "AVS Result"},
    {24, "CV Result"},     {25, "Clerk"},        {26, "Receipt"},      {27, "Register"},
    {44, "Debit Account Type"}, {45, "Debit Ref Num"}, {46, "Debit Trace Num"},
};

// Gift type names with their long and one-letter captions, in the order they
// are tried. Several names are also accepted in the misspelt form that older
// records carry.
struct TGiftCaption {
  const char* Name;
  const char* OtherName;
  const char* Long;
  const char* Letter;
};
constexpr TGiftCaption kGiftCaptions[] = {
    {"SV ISSUANCE", nullptr, "Issue", "I"},
    {"SV ACTIVATION", nullptr, "Activate", "A"},
    {"SV REDEEMPTION", "SV REDEMPTION", "Redeem", "R"},
    {"SV TRANSACTION VOID", nullptr, "Void", "V"},
    {"SV ADJUSTMENT", nullptr, "Adjust", "J"},
    {"SV RETURN ISSUANCE", nullptr, "Return", "E"},
    {"SV BALANCE INQUIRY", nullptr, "Bal Inquiry", "Q"},
    {"SV MULTI ISSSUANCE", "SV MULTI ISSUANCE", "Multi Issue", "M"},
    {"SV MULTI ISSSUANCE VALUE", "SV MULTI ISSUANCE VALUE", "Multi Issue", "M"},
    {"SV ACCOUNT COMBINATION", nullptr, "Combine", "C"},
    {"SV ACCOUNT REPLACEMENT", nullptr, "Replace", "P"},
    {"SV BATCH CLOSEOUT", nullptr, "Batch Close", "B"},
    {"SV TIP REDEEMPTION", "SV TIP REDEMPTION", "Tip Redeem", "T"},
};

}  // namespace

std::string TReportUtility::GiftTranTypeText(const std::string& typeName, bool oneLetter) {
  for (const TGiftCaption& caption : kGiftCaptions) {
    // The null test must come first, because comparing a std::string with a null pointer is
    // undefined behaviour.
    if (typeName == caption.Name || (caption.OtherName != nullptr && typeName == caption.OtherName)) {
      return oneLetter ? caption.Letter : caption.Long;
    }
  }
  return "Unknown";
}

std::string TReportUtility::ColumnCaption(int column) {
  // Searched by number because the numbers have gaps (27 is followed by 44). Captions are not
  // unique: 20 and 25 are both "Clerk", so a caption cannot be mapped back to one column.
  for (const auto& [number, caption] : kColumnCaptions) {
    if (number == column) return caption;
  }
  return "Invalid Column";
}

// The first rule that fits returns, so later characters are parsed only when the earlier rules
// fail. An account starting "41" returns 2 without its third character being looked at, while one
// starting "60" has its first four parsed and raises if they are not a number.
int TReportUtility::GetCardType(const std::string& account) const {
  // The length test runs first, so account[0] exists and every Prefix call below gets its full
  // count of characters.
  if (account.size() < 13 || account[0] == 'X') return 0;
  const int two = Prefix(account, 2);
  if (two >= 50 && two <= 55) return 1;
  if (Prefix(account, 1) == 4) return 2;
  if (two == 34 || two == 37) return 3;
  if (Prefix(account, 4) == 6011 || two == 65 || Prefix(account, 3) == 622) return 5;
  const int three = Prefix(account, 3);
  if (three >= 300 && three <= 305) return 4;
  if (two == 36) return 1;
  if (two == 38) return 4;
  const int four = Prefix(account, 4);
  // An account starting "3530" gets here because 35 fits no two-digit rule and 353 lies outside
  // 300 to 305.
  if (four >= 3528 && four <= 3589) return 7;
  return 0;
}

void TReportUtility::SplitDelimited(const std::string& text, char delimiter,
                                    std::vector<std::string>& fields) {
  fields.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(delimiter, start);
    // With no further delimiter the rest of the text is the field. "a,,b" split at a comma gives
    // "a", " " and "b".
    const std::string field = Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    fields.push_back(field.empty() ? " " : field);
    // Leaving only after the push keeps the last field, so "a," gives "a" and " ".
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

bool TReportUtility::GetEasternTimeOffset(int& hours, int& minutes) {
  ::tzset();
  // `timezone` is the zone's standard offset in seconds west of UTC, whether
  // or not the zone keeps daylight saving time.
  const long bias = ::timezone / 60;
  // `timezone` is negative east of UTC: at UTC+1 it is -3600, bias is -60, and hours become 5 + 1
  // = 6.
  hours = 5 - static_cast<int>(bias / 60);
  minutes = static_cast<int>(bias % 60);
  return true;
}

std::string CardTypeName(const std::string& account) {
  const int type = TReportUtility().GetCardType(account);
  // The type number is not an index into CardTypeNames: JCB is number 7 but its name stands at
  // index 6, so the pairs are searched instead.
  for (const auto& [number, name] : kCardTypeNumbers) {
    if (number == type) return name;
  }
  // Type 0 has no pair in the table and ends here.
  return CardTypeNames[0];
}

}  // namespace quorlen
