/*
 * Turns the values of the multiple issue page into the request's fields. GiftMultiIssueFields
 * picks one of three builders by the kind, and a range is first counted from the serials inside
 * its two account numbers.
 */
#include "terminal/submission/gift_multi_issue.h"

#include <algorithm>
#include <cctype>

#include "terminal/submission/value_checks.h"

namespace quorlen {

namespace {

constexpr std::size_t kSerialLength = 6;
const char* const kMode = "M";

// The length test keeps the unsigned subtraction from wrapping. "1234567" gives serial 123456; the
// last character is left out and not checked. Six digits cannot overflow stoll.
bool Serial(const std::string& account, long long& serial) {
  if (account.size() < kSerialLength + 1) return false;
  const std::string digits = account.substr(account.size() - 1 - kSerialLength, kSerialLength);
  if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) return false;
  serial = std::stoll(digits);
  return true;
}

// The values stand in the field order of TGiftMultiIssueFields, and the number of cards goes out
// as typed.
TGiftMultiIssueFields CountFields(const TGiftMultiIssuePage& page) {
  return {page.countStart, kMode, "C", "1", page.countCards, AmountToCents(page.countAmount)};
}

TGiftMultiIssueFields ListFields(const TGiftMultiIssuePage& page) {
  TGiftMultiIssueFields fields{"", "", "L", "", "", ""};
  const std::size_t rows = page.listRows.size();
  // Accounts, values and modes grow together, so their entries stay in step.
  for (std::size_t i = 0; i < rows; ++i) {
    const TGiftListRow& row = page.listRows[i];
    if (row.account.empty()) continue;
    const char* const separator = i + 1 < rows ? ";" : "";
    fields.accounts += row.account + separator;
    fields.values += AmountToCents(row.amount) + separator;
    fields.modes += std::string(kMode) + separator;
  }
  fields.groupCount = fields.accountCount = std::to_string(rows);
  return fields;
}

TGiftMultiIssueFields RangeFields(const TGiftMultiIssuePage& page, long long count) {
  // The host takes a range of one card only as two.
  if (count == 1) count = 2;
  const std::string cents = AmountToCents(page.rangeAmount);
  std::string values = cents;
  // One amount per card: a count of 3 gives three equal values.
  for (long long i = 1; i < count; ++i) values += ";" + cents;
  return {page.rangeStart + ";" + page.rangeEnd, "M;M", "R", "2", std::to_string(count), values};
}

}  // namespace

bool GiftRangeAccountCount(const std::string& start, const std::string& end, long long& count) {
  long long first = 0;
  long long last = 0;
  if (!Serial(start, first) || !Serial(end, last)) return false;
  count = last - first + 1;
  return true;
}

// The kinds are matched exactly as the page's issue type list spells them.
bool GiftMultiIssueFields(const std::string& kind, const TGiftMultiIssuePage& page, TGiftMultiIssueFields& fields) {
  if (kind == "Count") {
    fields = CountFields(page);
  } else if (kind == "List") {
    fields = ListFields(page);
  } else if (kind == "Range") {
    long long count = 0;
    if (!GiftRangeAccountCount(page.rangeStart, page.rangeEnd, count)) return false;
    fields = RangeFields(page, count);
  } else {
    return false;
  }
  return true;
}

}  // namespace quorlen
