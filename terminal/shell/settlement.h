#pragma once
// What the settlement dialog makes of the server's answers and of the check
// imager's folder, apart from its windows: the twelve settlement totals of an
// answer, the printouts of the totals and of the EFSNet batch total, the
// categories the dialog offers and the check images waiting for upload.
// Nothing here holds card data, and nothing of it is traced.
#include <array>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace quorlen {

class TVSKKDRini;

// 0 the host's date and time, 1 batch number, 2 total items, 3 (not shown),
// 4/5 credit purchase count/amount, 6/7 credit return count/amount,
// 8/9 debit purchase count/amount, 10/11 debit return count/amount.
using TSettlementTotals = std::array<std::string, 12>;

// The second answer line as comma text, padded to twelve fields; all empty
// when the answer has fewer than two lines.
TSettlementTotals ParseSettlementTotals(const std::vector<std::string>& answerLines);

// The 22 lines of the totals printout. The net total (purchases less returns,
// credit and debit) is shown only when all four amounts are decimal numbers.
std::vector<std::string> SettlementTotalsLines(const std::string& title, const TSettlementTotals& totals,
                                               const std::string& merchantId);
// The EFSNet batch total printout, dated `now`.
std::vector<std::string> BatchTotalLines(const std::string& title, const std::string& batchTotal,
                                         const LocalDateTime& now);

// The settlement's categories and the page each opens.
enum class TSettlePage { Credit, Gift, Check };
struct TSettleCategory {
  std::string caption;
  TSettlePage page;
};
// "Credit Cards" ("Credit/Gift Cards" with the EFSNet gift processor, which
// then has no "Gift Cards"), "Gift Cards", "Checks" (with the first
// processor's e-check service only).
std::vector<TSettleCategory> SettleCategories(const TVSKKDRini& settings);
// True when the host closes the credit batch itself (host-initiated
// settlement or the EFSNet credit processor): the clerk may only review.
bool HostSettlesCredit(const TVSKKDRini& settings);
bool EFSNetCredit(const TVSKKDRini& settings);

// The ordinary "*.tif" files (any case) of the check imager's "Image Folder";
// 0 when the folder is not set.
int CountImagesReady();

}  // namespace quorlen
