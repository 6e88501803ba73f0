/*
 * Finds the store's rows that the host's batch total lacked and turns them into printable lines.
 * The batch number is first widened to the forms a row may carry, the detail is loaded for those,
 * and its rows are then picked by the mark in their verbiage.
 */
#include "common/reports/host_total_review.h"

#include <exception>

#include "common/base/text_helpers.h"
#include "common/store/host_total_mark.h"
#include "platform/ascii_text.h"
#include "platform/clock.h"

namespace quorlen {

std::vector<std::string> ReviewedBatchNumbers(const std::string& batch) {
  const std::string trimmed = Trim(batch);
  if (trimmed.empty()) return {};
  std::vector<std::string> numbers{trimmed};
  // Leading zeros are dropped and the rest is padded to four digits: "00001" becomes "1", then
  // "0001", and both "00001" and "0001" are returned. A text of zeros alone counts as "0", and a
  // number already in the four-wide form is listed once.
  const std::size_t digits = trimmed.find_first_not_of('0');
  const std::string plain = digits == std::string::npos ? "0" : trimmed.substr(digits);
  const std::string fourWide = plain.size() < 4 ? std::string(4 - plain.size(), '0') + plain : plain;
  if (fourWide != trimmed) numbers.push_back(fourWide);
  return numbers;
}

std::vector<std::string> HostTotalLacksLines(TReportDetailItems& detail) {
  std::vector<std::string> lines;
  for (int i = 0; i < detail.Count(); ++i) {
    const TReportDetailItemsColumn& row = detail.GetColumn(i);
    if (!HostTotalLacks(row[dcVERBIAGE])) continue;
    // The heading waits for the first matching row, so a detail without one gives an empty list,
    // with no heading or closing blank line.
    if (lines.empty()) {
      lines = {"Not in the host's batch total:", "(settle with the processor)"};
    }
    // Within the printout's 40 columns; a return's amount in parentheses.
    lines.push_back("Item " + row[dcITEMNUM] + "  " + FormatPennies(row[dcAPPROVEDAMOUNT]) + "  " +
                    MaskAccountMiddle(row[dcACCOUNT]));
  }
  if (!lines.empty()) lines.push_back("");
  return lines;
}

std::vector<std::string> HostTotalLacksReviewLines(const std::string& merchantId, const std::string& batch) {
  const std::vector<std::string> batches = ReviewedBatchNumbers(batch);
  if (batches.empty()) return {};
  try {
    TReportDetailItems detail;
    // An empty merchant leaves the detail's own MerchantID as it was constructed.
    if (!merchantId.empty()) detail.MerchantID = merchantId;
    const LocalDateTime today = LocalNow();
    detail.Load("Batch Number(s)", batches, today, today);
    return HostTotalLacksLines(detail);
  } catch (const std::exception&) {
    // The review stands on the host's answer alone; the detail report, which
    // shows the same rows, says itself why it cannot be read.
    return {};
  }
}

}  // namespace quorlen
