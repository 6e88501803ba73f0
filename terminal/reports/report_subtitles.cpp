/*
 * Builds the line that tells which dates or batches a printed report covers. PageSubtitleKind maps
 * a page to its kind, and ReportSubtitle words the line for that kind from the filter; a page
 * outside the table gets the kind None and with it an empty line.
 */
#include "terminal/reports/report_subtitles.h"

#include "common/base/text_helpers.h"

namespace quorlen {

namespace {

struct TPageSubtitle {
  const char* page;
  TSubtitleKind kind;
};

constexpr TPageSubtitle kPages[] = {
    {"TabDetail", TSubtitleKind::Merchant},
    {"TabCCTotals", TSubtitleKind::Merchant},
    {"TabCCTotalsByDay", TSubtitleKind::Merchant},
    {"TabTranTotals", TSubtitleKind::Merchant},
    {"TabTWLChecks", TSubtitleKind::Merchant},
    {"tabAnalyze", TSubtitleKind::NoMerchant},
    {"TabGFDetail", TSubtitleKind::NoMerchant},
    {"TabGFActivity", TSubtitleKind::NoMerchant},
    {"TabGFLiability", TSubtitleKind::NoMerchant},
    {"TabConcordDetail", TSubtitleKind::EFSNet},
    {"TabConcordTransTotals", TSubtitleKind::EFSNet},
    {"TabConcordCCTotals", TSubtitleKind::EFSNet},
    {"TabConcordCCTotalsByDay", TSubtitleKind::EFSNet},
};

std::string MerchantPart(const TSubtitleFilter& filter) {
  // A selector with one entry or none leaves nothing to tell apart, so the part is dropped.
  return filter.selectorCount > 1 ? " (Merch# " + filter.selectorText + ")" : "";
}

}  // namespace

TSubtitleKind PageSubtitleKind(const std::string& page) {
  for (const TPageSubtitle& row : kPages) {
    if (page == row.page) return row.kind;
  }
  return TSubtitleKind::None;
}

std::string ReportSubtitle(TSubtitleKind kind, const TSubtitleFilter& filter) {
  switch (kind) {
    case TSubtitleKind::None:
      return "";
    case TSubtitleKind::EFSNet:
      // Batch mode is not looked at for this kind: the line shows dates, as in "01/31/24 to
      // 02/01/24 (Merch# 12)".
      return FormatDateTime("mm/dd/yy", filter.start) + " to " + FormatDateTime("mm/dd/yy", filter.end) +
             MerchantPart(filter);
    case TSubtitleKind::Merchant:
    case TSubtitleKind::NoMerchant:
      break;
  }
  std::string subtitle;
  if (filter.batchMode) {
    // The batch text "101,102" becomes "Batch Numbers:  101 102".
    subtitle = "Batch Numbers:  " + ReplaceCharacter(filter.batchText, ',', ' ');
  } else {
    subtitle = FormatDateTime("mm/dd/yyyy", filter.start) + " to " + FormatDateTime("mm/dd/yyyy", filter.end);
  }
  return kind == TSubtitleKind::Merchant ? subtitle + MerchantPart(filter) : subtitle;
}

}  // namespace quorlen
