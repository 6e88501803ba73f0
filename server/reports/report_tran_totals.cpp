/*
 * Turns a 1-based card type number into its heading through a table whose order fixes the
 * numbering, so a further name belongs at its end.
 */
#include "server/reports/report_tran_totals.h"

#include <iterator>

namespace quorlen {

namespace {

constexpr const char* kCardTypeNames[] = {"MasterCard", "VISA", "American Express", "Diners Club",
                                          "Discover",   "Debit", "JCB"};

}  // namespace

std::string TReportTranTotals::GetCardTypeName(int cardType) {
  if (cardType < 1 || cardType > static_cast<int>(std::size(kCardTypeNames))) return "Unknown";
  return kCardTypeNames[cardType - 1];
}

}  // namespace quorlen
