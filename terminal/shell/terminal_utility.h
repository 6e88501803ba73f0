#pragma once
// The terminal's own pick-list helpers, shared by its report, look-up and
// settlement windows: the date-range names and their dates, the batch-number
// field, the merchant and EFSNet store lists the logged-in user may choose
// from, and the comparisons a grid is sorted by. Nothing is kept between
// calls: each call that needs settings reads them as they are on disk.
#include <string>
#include <vector>

#include "platform/clock.h"

namespace quorlen {

class TSecurity;

inline constexpr const char* kUserDefinedRange = "<User Defined>";
inline constexpr const char* kAllRange = "<ALL>";
inline constexpr const char* kNotConfigured = "<Not Configured>";

// ---- Dates (whole days, from the platform's clock: TodayDate, AddDays) ------

// The month `k` months from the current one (k 0 to -11): its name
// "mmmm yyyy" (the one format used both to fill the list and to match it),
// its first and its last day.
std::string MonthItemName(int k);
LocalDateTime MonthItemStart(int k);
LocalDateTime MonthItemEnd(int k);

// "Today" ... "Last Year", the twelve month items oldest first,
// "<User Defined>".
void FillDateRangeItems(std::vector<std::string>& items);
// True and the range of a known name ("<ALL>" too, from 1 January 2000);
// false with both dates today otherwise. Weeks run Sunday to Saturday.
bool GetDateRange(const std::string& name, LocalDateTime& from, LocalDateTime& to);

// ---- Texts ------------------------------------------------------------------

// The pieces between the delimiters, trimmed; an empty piece (also after a
// delimiter at the end) as " ".
void SplitDelimitedText(const std::string& text, char delimiter, std::vector<std::string>& items);

// The batch field "5, 12-14" as 0005, 0012, 0013, 0014 (with `alsoPlain`
// each followed by its unpadded number), duplicates dropped. False for a
// reversed range, an item with more than one '-', a bound that is not a
// whole number or a range of more than 9999 numbers; such an item adds
// nothing, the others are still listed.
bool ParseBatchNumberList(const std::string& field, bool alsoPlain, std::vector<std::string>& batches);

// -1, 0 or 1 as a is below, equal to or above b; a text that does not convert
// counts as 0. Whole numbers; amounts "$12.34" / "($12.34)" compared as
// exact cents.
int CompareIntegerText(const std::string& a, const std::string& b);
int CompareCurrencyText(const std::string& a, const std::string& b);
// The comparison of a grid column by its kind: 'N' whole numbers,
// 'C' currency, anything else text without regard to case.
int CompareGridText(const std::string& a, const std::string& b, char kind);

// ---- Merchants --------------------------------------------------------------

// The merchant IDs a user with the rights `user` may choose; the screens pass
// the logged-in user's (CurrentUserRights). A user who may see all merchants
// (user security off, or the right to all merchants) gets every one, or with
// `clientOnly` and more than one only this terminal's ("<Not Configured>"
// when none is left). Any other user gets this terminal's merchant, or an
// empty item when none is known.
void FillMerchantIdList(std::vector<std::string>& items, const TSecurity& user, bool clientOnly);
// The same with the EFSNet store IDs.
void FillConcordStoreList(std::vector<std::string>& items, const TSecurity& user, bool clientOnly);

// This terminal's merchant (its EFSNet store under EFSNet): on the server's
// own computer the first one configured, without a request; elsewhere the
// processing server is asked ("GETCLIENTINFO") with the status window shown.
// False, `merchantId` unchanged, when none could be found.
bool GetClientMerchantID(std::string& merchantId);

}  // namespace quorlen
