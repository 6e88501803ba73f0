#pragma once
// What the settlement review adds to the host's totals: the store's rows of
// the reviewed batch that the host's batch total lacked (host_total_mark.h),
// so that the owner sees, beside totals that disagree with the store's, which
// approvals to settle with the processor.
#include <string>
#include <vector>

#include "common/reports/report_detail_items.h"

namespace quorlen {

// The batch numbers a row of the reviewed batch may carry: the review gives
// the number as it stands ("00001"), a card answer four digits wide ("0001").
std::vector<std::string> ReviewedBatchNumbers(const std::string& batch);

// A heading and one line per row the host's total lacked (item, amount and
// the card masked); none when there is none.
std::vector<std::string> HostTotalLacksLines(TReportDetailItems& detail);

// The lines for `batch` of `merchantId`, loaded as the look-up loads its rows;
// none when they cannot be loaded.
std::vector<std::string> HostTotalLacksReviewLines(const std::string& merchantId, const std::string& batch);

}  // namespace quorlen
