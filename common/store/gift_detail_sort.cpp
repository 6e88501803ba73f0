// The sort of the gift detail rows by the columns of the report window.
#include <algorithm>
#include <iterator>

#include "common/base/text_helpers.h"
#include "common/store/gift_detail_items.h"

namespace quorlen {

namespace {

// The row text of each column id, 0 to 18.
constexpr int kSortTexts[] = {
    gcREQTYPE,     gcRESPONSECODE, gcACCOUNT,  gcACCOUNTEXP, gcAMOUNT,    gcPREVBALANCE, gcCURRBALANCE,
    gcBATCHNUM,    gcBATCHREFNUM,  gcDATE,     gcTIME,       gcINPUTTYPE, gcTRANSID,     gcREGISTER,
    gcCUSTOMCLERK, gcCUSTOMRECEIPT, gcCUSTOMREGISTER, gcCOMMENT, gcCARDTYPE,
};

// These texts are compared by value: as text "1000" would sort before "900".
bool IsNumberText(int text) {
  return text == gcAMOUNT || text == gcPREVBALANCE || text == gcCURRBALANCE || text == gcBATCHNUM ||
         text == gcBATCHREFNUM;
}

// string::compare promises only the sign of its result, so it is brought to -1, 0 or 1 here.
int Sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

int CompareCentsText(const std::string& a, const std::string& b) {
  const int x = SignedTextToInt(a);
  const int y = SignedTextToInt(b);
  // Two comparisons instead of x - y, which could overflow for large amounts of opposite sign.
  return (x > y) - (x < y);
}

int CompareGCDetailRows(const TReportGCDetailRow& a, const TReportGCDetailRow& b, const TGCDetailSortKeys& keys) {
  // The first key decides alone whether keys are used: without it, a second or third key is
  // ignored.
  if (keys.Texts[0] < 0) return (a.RowNumber > b.RowNumber) - (a.RowNumber < b.RowNumber);
  for (const int text : keys.Texts) {
    if (text < 0) continue;
    const std::string& x = a.Texts[static_cast<size_t>(text)];
    const std::string& y = b.Texts[static_cast<size_t>(text)];
    // The first key that differs settles the order; later keys are reached only on a tie.
    if (const int order = IsNumberText(text) ? CompareCentsText(x, y) : Sign(x.compare(y))) return order;
  }
  return 0;
}

int TReportGCDetailItems::SortKeyColumn(int id) {
  // Id 4 gives gcAMOUNT, while -1 or 19 gives -1, which the comparison takes as no key.
  if (id < 0 || id >= static_cast<int>(std::size(kSortTexts))) return -1;
  return kSortTexts[id];
}

void TReportGCDetailItems::SortBy(int key1, int key2, int key3) {
  const TGCDetailSortKeys keys{{SortKeyColumn(key1), SortKeyColumn(key2), SortKeyColumn(key3)}};
  std::stable_sort(rows_.begin(), rows_.end(), [&keys](const TReportGCDetailRow& a, const TReportGCDetailRow& b) {
    // Must stay a strict "less": counting equal rows as less would break the ordering
    // std::stable_sort requires.
    return CompareGCDetailRows(a, b, keys) < 0;
  });
}

}  // namespace quorlen
