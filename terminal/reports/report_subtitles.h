#pragma once
// The one line under a printed report's title that says what it covers: the
// dates or the batches of the page's filter, and the merchant or store when
// the page's selector offers more than one.
#include <string>

#include "platform/clock.h"

namespace quorlen {

enum class TSubtitleKind {
  None,              // the request-file log: nothing is printed
  Merchant,          // the first processor's pages with a merchant selector
  NoMerchant,        // the analysis and the gift pages
  EFSNet,            // the EFSNet pages: two-digit years, the store selector
};

// What a page shows when it is printed.
struct TSubtitleFilter {
  bool batchMode = false;  // "Batch Number(s)" rather than "Date Range"
  LocalDateTime start;
  LocalDateTime end;
  std::string batchText;
  int selectorCount = 0;  // entries of the merchant or store selector
  std::string selectorText;
};

// The kind of a page by its tab sheet's name; None for a page that prints nothing.
TSubtitleKind PageSubtitleKind(const std::string& page);

std::string ReportSubtitle(TSubtitleKind kind, const TSubtitleFilter& filter);

}  // namespace quorlen
