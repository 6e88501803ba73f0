#pragma once
// The report utility that every report class owns: the card type of an
// account, the captions of gift types and of report columns.
#include <string>
#include <vector>

namespace quorlen {

class TReportUtility {
 public:
  // Card type numbers of the reports: 0 unknown, 1 MasterCard, 2 VISA,
  // 3 American Express, 4 Diners Club, 5 Discover, 6 debit (never from an
  // account), 7 JCB.
  //
  // Judged by the account's leading digits; an empty account, one shorter than
  // 13 characters and a masked one (leading 'X') are 0. A leading part that is
  // not a number raises EQuorlenError, so a garbled account is not mistaken
  // for a card of some brand.
  int GetCardType(const std::string& account) const;

  // Clears `fields` and fills it with the text's fields, split at every
  // delimiter and trimmed; an empty field becomes a single blank " ", so an
  // empty text gives one field " ".
  static void SplitDelimited(const std::string& text, char delimiter, std::vector<std::string>& fields);

  // Hours and minutes to add to Eastern time (UTC-5) to get this machine's
  // local time, from the standard offset of the process's time zone (TZ):
  // hours = 5 - bias / 60 and minutes = bias % 60, where bias is the standard
  // offset west of UTC in minutes. A zone without daylight saving gives its
  // own offset (Phoenix: -2 and 0). Always true.
  static bool GetEasternTimeOffset(int& hours, int& minutes);

  // The caption of a gift-card transaction type name, compared exactly (case
  // and whole text): the long caption ("Redeem") or, with `oneLetter`, its
  // letter ("R"); "Unknown" in both forms for a name it does not know.
  static std::string GiftTranTypeText(const std::string& typeName, bool oneLetter);

  // The heading of a detail column: its 0-based position in the detail row
  // (slot less one), -1 meaning no field; "Invalid Column" for a position
  // without one.
  static std::string ColumnCaption(int column);
};

// Brand name of an account by its leading digits ("Unknown" when none fits).
// Raises EQuorlenError for an account whose leading characters are not digits.
std::string CardTypeName(const std::string& account);

}  // namespace quorlen
