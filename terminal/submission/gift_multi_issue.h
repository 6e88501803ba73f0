#pragma once
// The multiple issue of gift cards: what the multi-issue page's values become
// in the GCMULTIISSUE request, for its three kinds "Count", "List" and
// "Range". Lists are joined with ";", amounts sent as whole cents
// (AmountToCents). The page's checks count a range with GiftRangeAccountCount
// too, so check and request never disagree.
#include <string>
#include <vector>

namespace quorlen {

struct TGiftListRow {
  std::string account;
  std::string amount;
};

// The page's values; each kind reads its own.
struct TGiftMultiIssuePage {
  std::string countStart, countCards, countAmount;  // "Count"
  std::vector<TGiftListRow> listRows;               // "List": the data rows, heading not included
  std::string rangeStart, rangeEnd, rangeAmount;    // "Range"
};

// Positions 1 to 6 of the GCMULTIISSUE line.
struct TGiftMultiIssueFields {
  std::string accounts;
  std::string modes;
  std::string rangeType;  // "C", "L", "R"
  std::string groupCount;
  std::string accountCount;
  std::string values;
};

// The serial of a card is the six characters before its last (the check
// digit). The number of cards from start to end, both counted: end serial
// minus start serial plus 1. False when either number is shorter than seven
// characters or its serial is not six digits.
bool GiftRangeAccountCount(const std::string& start, const std::string& end, long long& count);

// False, `fields` unchanged, for a kind that is none of the three and for a
// range GiftRangeAccountCount refuses. A list row with an empty account adds
// nothing; a row that is not the last ends with ";" after what it added. A
// range of one card is sent as a count of 2, with two values.
bool GiftMultiIssueFields(const std::string& kind, const TGiftMultiIssuePage& page, TGiftMultiIssueFields& fields);

}  // namespace quorlen
