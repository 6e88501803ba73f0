// The order of the EFSNet host report's rows: up to three keys, each a row
// text compared by its kind (date, time, text, integer or amount); the first
// key -1 means the order in which the rows arrived.
#include <algorithm>
#include <array>

#include "common/reports/concord_report.h"
#include "common/reports/concord_report_amounts.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

template <typename Row>
struct TSortKey {
  std::string Row::*text;
  char type;  // 'D' date, 'T' time, 'S' text, 'N' integer, 'A' amount
};

using T = TConcordTransRptColumn;
using S = TConcordTotalsRptColumn;

constexpr std::array<TSortKey<T>, 15> kTransKeys = {{
    {&T::TransactionType, 'S'},   {&T::AccountNumber, 'S'},        {&T::CardLogo, 'S'},
    {&T::TransactionStatus, 'S'}, {&T::TransactionAmount, 'A'},    {&T::CashBackAmount, 'A'},
    {&T::OriginalTransactionAmount, 'A'}, {&T::TransactionID, 'S'}, {&T::OriginalTransactionID, 'S'},
    {&T::AVSResponseCode, 'S'},   {&T::CVVResponseCode, 'S'},      {&T::ReferenceNumber, 'S'},
    {&T::CashierNumber, 'S'},     {&T::TransactionDate, 'D'},      {&T::TransactionTime, 'T'},
}};

// Key 0 of the totals names no text: such keys give no order.
constexpr std::array<TSortKey<S>, 8> kTotalsKeys = {{
    {nullptr, ' '},
    {&S::TransactionCount, 'N'},
    {&S::ApprovedCount, 'N'},
    {&S::UsedCount, 'N'},
    {&S::DeclinedCount, 'N'},
    {&S::ErrorCount, 'N'},
    {&S::PendingCount, 'N'},
    {&S::ApprovedAmount, 'A'},
}};

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Texts in dictionary order: letters without regard to case first, then,
// between texts that differ only in case, the lower-case letter first.
int CompareLocaleText(const std::string& a, const std::string& b) {
  if (const int folded = LowerCase(a).compare(LowerCase(b)); folded != 0) return Sign(folded);
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return a[i] >= 'a' && a[i] <= 'z' ? -1 : 1;
  }
  return 0;
}

int CompareSortValues(const std::string& a, const std::string& b, char type) {
  switch (type) {
    case 'D':
    case 'T':
    case 'S':
      return CompareLocaleText(a, b);
    case 'N': {
      const int x = CountValue(a);
      const int y = CountValue(b);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 'A':
      return CompareAmountTexts(a, b);
    default:
      return 0;
  }
}

template <typename Row, std::size_t N>
int CompareByKey(const Row& a, const Row& b, int key, const std::array<TSortKey<Row>, N>& keys) {
  if (key < 0 || key >= static_cast<int>(N)) return 0;
  const TSortKey<Row>& k = keys[static_cast<std::size_t>(key)];
  return k.text == nullptr ? 0 : CompareSortValues(a.*k.text, b.*k.text, k.type);
}

// Stable, so rows that compare equal keep the order they had.
template <typename Record, typename Row, std::size_t N>
void SortRows(std::vector<Record>& rows, const std::array<int, 3>& sortKeys,
              const std::array<TSortKey<Row>, N>& keys) {
  std::stable_sort(rows.begin(), rows.end(), [&](const Record& a, const Record& b) {
    if (sortKeys[0] == -1) return a.RowIndex < b.RowIndex;
    int result = CompareByKey<Row>(a, b, sortKeys[0], keys);
    for (std::size_t k = 1; k < sortKeys.size() && result == 0 && sortKeys[k] != -1; ++k) {
      result = CompareByKey<Row>(a, b, sortKeys[k], keys);
    }
    return result < 0;
  });
}

}  // namespace

void TConcordReport::SortBy(int key1, int key2, int key3) {
  const std::array<int, 3> sortKeys = {key1, key2, key3};
  if (RowKind == 1) SortRows(transRows_, sortKeys, kTransKeys);
  if (RowKind == 2) SortRows(totalsRows_, sortKeys, kTotalsKeys);
}

}  // namespace quorlen
