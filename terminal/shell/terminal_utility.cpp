/*
 * Supplies the data behind pick lists and grid sorting: named date ranges turned into first and
 * last days, a typed batch field turned into separate numbers, merchant or store IDs cut down to
 * what a user may see, and three-way comparisons of texts. One function builds the month names
 * both when the list is filled and when a chosen name is looked up, so the two agree. The two ID
 * lists come from different settings but pass through one filter, which may in turn look up this
 * terminal's own ID.
 */
#include "terminal/shell/terminal_utility.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>

#include "common/base/text_helpers.h"
#include "common/settings/concord_ini.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/data_packet.h"
#include "common/store/report_query_path.h"
#include "common/users/security.h"

namespace quorlen {

namespace {

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// A range may list at most this many batch numbers: every batch number of the
// four-digit counter once.
constexpr long kMostBatchesInRange = 9999;

// The first day of month m + k of year y, wrapped once into the year before
// or after, as the month items count.
LocalDateTime MonthFirstDay(int k) {
  const LocalDateTime today = TodayDate();
  int year = today.year;
  int month = today.month + k;
  // One wrap is enough for k from -11 to 1. In March, k = -11 gives -8, which becomes April of the
  // year before; in December, k = 1 gives 13, which becomes January of the next year.
  if (month <= 0) month += 12, --year;
  if (month == 13) month = 1, ++year;
  return DateOf(year, month, 1);
}

// Leaves `value` untouched when the text does not convert, so callers set it beforehand. What does
// convert fits 32 bits.
bool WholeNumber(const std::string& text, long& value) {
  int32_t parsed = 0;
  if (!TryTextToInt(Trim(text), parsed)) return false;
  value = parsed;
  return true;
}

// Adds a batch number once, keeping the order of first appearance.
class TBatchList {
 public:
  // Keeps a reference to the caller's vector, which must outlive this object. Entries already in
  // it are not known to `seen_`, so it should start empty.
  TBatchList(std::vector<std::string>& batches, bool alsoPlain) : batches_(batches), alsoPlain_(alsoPlain) {}
  void Add(const std::string& plain) {
    // With `alsoPlain_`, "5" gives "0005" and then "5"; "1234" is the same in both forms and is
    // listed once.
    Put(PadLeft(plain, '0', 4));
    if (alsoPlain_) Put(plain);
  }

 private:
  void Put(const std::string& text) {
    // The set only answers whether a text is new; the vector keeps the order, which a set would
    // lose.
    if (seen_.insert(text).second) batches_.push_back(text);
  }
  std::vector<std::string>& batches_;
  bool alsoPlain_;
  std::set<std::string> seen_;
};

int64_t CurrencyCents(const std::string& text) {
  std::string plain = RemoveCharacter(text, '$');
  // Parentheses mean a negative amount: "($12.34)" becomes "(12.34)", then "-12.34", and so -1234
  // cents.
  if (plain.find('(') != std::string::npos) plain = "-" + RemoveCharacter(RemoveCharacter(plain, '('), ')');
  int64_t cents = 0;
  return DecimalTextToCents(plain, TCentsRounding::HalfAwayFromZero, cents) ? cents : 0;
}

template <typename T>
int Compare(const T& a, const T& b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// With user security on (the first user's switch) only the user's right to
// all merchants lets the user choose among them.
bool MaySeeAllMerchants(const TVSKKDRini& settings, const TSecurity& user) {
  return !StoredUser(settings, 1).EnableAllUserSecurity || user.AllMIDs;
}

void FillIdList(const std::vector<std::string>& ids, std::vector<std::string>& items, const TSecurity& user,
                bool clientOnly) {
  const TVSKKDRini settings;
  items.clear();
  std::string client;
  if (MaySeeAllMerchants(settings, user)) {
    items = ids;
    // A single configured ID stays without a look-up, which in remote mode would mean a request to
    // the server.
    if (items.size() > 1 && clientOnly) {
      items.clear();
      if (GetClientMerchantID(client)) items.push_back(client);
    }
    if (items.empty()) items.push_back(kNotConfigured);
    return;
  }
  // Without the right to all merchants `ids` is ignored, and the list gets exactly one entry.
  items.push_back(GetClientMerchantID(client) ? client : std::string());
}

// The one field read from the answer, found as row[0] in GetClientMerchantID.
constexpr TDataPacketField kClientInfoFields[] = {{"MERCHANTID"}};

}  // namespace

std::string MonthItemName(int k) {
  const LocalDateTime first = MonthItemStart(k);
  return std::string(kMonthNames[first.month - 1]) + " " + std::to_string(first.year);
}

LocalDateTime MonthItemStart(int k) { return MonthFirstDay(k); }

// The day before the next month's first, so month lengths and leap years need no table. For the
// current month this calls MonthFirstDay with 1, the case that can wrap into the next year.
LocalDateTime MonthItemEnd(int k) { return AddDays(MonthFirstDay(k + 1), -1); }

void FillDateRangeItems(std::vector<std::string>& items) {
  items = {"Today", "Yesterday", "This Week", "Last Week", "This Month", "Last Month", "This Year", "Last Year"};
  // In March the items run from April of the year before to the current March.
  for (int k = -11; k <= 0; ++k) items.push_back(MonthItemName(k));
  items.push_back(kUserDefinedRange);
}

bool GetDateRange(const std::string& name, LocalDateTime& from, LocalDateTime& to) {
  const LocalDateTime today = TodayDate();
  const int day = today.weekday + 1;  // 1 Sunday .. 7 Saturday
  struct TRange {
    const char* name;
    LocalDateTime from;
    LocalDateTime to;
  };
  // The week offsets count from `day`. On a Wednesday (4) this week runs from -3 to +3 days and
  // last week from -10 to -4; on a Sunday (1) they are 0 to +6 and -7 to -1.
  const TRange ranges[] = {
      {"Today", today, today},
      {"Yesterday", AddDays(today, -1), AddDays(today, -1)},
      {"This Week", AddDays(today, 1 - day), AddDays(today, 7 - day)},
      {"Last Week", AddDays(today, -6 - day), AddDays(today, -day)},
      {"This Month", MonthItemStart(0), MonthItemEnd(0)},
      {"Last Month", MonthItemStart(-1), MonthItemEnd(-1)},
      {"This Year", DateOf(today.year, 1, 1), DateOf(today.year, 12, 31)},
      {"Last Year", DateOf(today.year - 1, 1, 1), DateOf(today.year - 1, 12, 31)},
      {kAllRange, DateOf(2000, 1, 1), today},
  };
  for (const TRange& range : ranges) {
    if (name != range.name) continue;
    from = range.from;
    to = range.to;
    return true;
  }
  // Twelve months in a row have twelve different names, so at most one k matches.
  for (int k = 0; k >= -11; --k) {
    if (name != MonthItemName(k)) continue;
    from = MonthItemStart(k);
    to = MonthItemEnd(k);
    return true;
  }
  // The user-defined entry ends here, as does a month name from a list filled before the month
  // changed, once that month is more than eleven back.
  from = to = today;
  return false;
}

void SplitDelimitedText(const std::string& text, char delimiter, std::vector<std::string>& items) {
  items.clear();
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(delimiter, start);
    // The last piece has no delimiter after it and runs to the end of the text. There is one item
    // more than there are delimiters: "a,,b" gives "a", " " and "b", and an empty text gives a
    // single " ".
    const std::string piece = Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    items.push_back(piece.empty() ? " " : piece);
    if (end == std::string::npos) return;
    start = end + 1;
  }
}

bool ParseBatchNumberList(const std::string& field, bool alsoPlain, std::vector<std::string>& batches) {
  batches.clear();
  TBatchList list(batches, alsoPlain);
  std::vector<std::string> items;
  SplitDelimitedText(field, ',', items);
  bool valid = true;
  for (const std::string& item : items) {
    const size_t dash = item.find('-');
    if (dash == std::string::npos) {
      list.Add(item);
      continue;
    }
    long first = 0;
    long last = 0;
    // The order matters: both bounds are converted before they are compared. "1-9999" has a
    // difference of 9998 and passes with 9999 numbers, while "0-9999" has 9999 and is refused.
    if (item.find('-', dash + 1) != std::string::npos || !WholeNumber(item.substr(0, dash), first) ||
        !WholeNumber(item.substr(dash + 1), last) || last < first || last - first >= kMostBatchesInRange) {
      valid = false;
      // A refused item only clears the result; the items after it are still read.
      continue;
    }
    for (long n = first; n <= last; ++n) list.Add(std::to_string(n));
  }
  return valid;
}

int CompareIntegerText(const std::string& a, const std::string& b) {
  long x = 0;
  long y = 0;
  if (!WholeNumber(a, x)) x = 0;
  if (!WholeNumber(b, y)) y = 0;
  return Compare(x, y);
}

int CompareCurrencyText(const std::string& a, const std::string& b) { return Compare(CurrencyCents(a), CurrencyCents(b)); }

// The kind decides the order: "10" against "9" gives 1 as 'N', but -1 as text, where '1' sorts
// before '9'.
int CompareGridText(const std::string& a, const std::string& b, char kind) {
  if (kind == 'N') return CompareIntegerText(a, b);
  if (kind == 'C') return CompareCurrencyText(a, b);
  const std::string x = UpperCase(a);
  const std::string y = UpperCase(b);
  return Compare(x, y);
}

void FillMerchantIdList(std::vector<std::string>& items, const TSecurity& user, bool clientOnly) {
  const TVSKKDRini settings;
  std::vector<std::string> ids;
  for (int i = 0; i < settings.MerchantCount; ++i) ids.push_back(settings.GetMerchantID(i));
  FillIdList(ids, items, user, clientOnly);
}

void FillConcordStoreList(std::vector<std::string>& items, const TSecurity& user, bool clientOnly) {
  const TConcordINI stores;
  std::vector<std::string> ids;
  for (int i = 0; i < stores.StoreCount; ++i) ids.push_back(stores.GetStoreID(i));
  FillIdList(ids, items, user, clientOnly);
}

bool GetClientMerchantID(std::string& merchantId) {
  const TVSKKDRini settings;
  if (settings.UseLocalModem) {
    if (settings.CreditCardProcessor == 1) {
      const TConcordINI stores;
      if (stores.StoreCount < 1) return false;
      merchantId = stores.GetStoreID(0);
      return true;
    }
    if (settings.MerchantCount < 1) return false;
    merchantId = settings.GetMerchantID(0);
    return true;
  }
  // The answer's rows are gathered in `last`, so a later row replaces an earlier one, and
  // `merchantId` is written only once a row was found.
  bool found = false;
  std::string last;
  AskReportQuery({"GETCLIENTINFO"}, [&](const std::string& answerPath) {
    ReadDataPacket(answerPath, kClientInfoFields, [&](const std::vector<std::string>& row) {
      last = row[0];
      found = true;
    });
  });
  if (found) merchantId = last;
  return found;
}

}  // namespace quorlen
