#pragma once
// The totals of the gift-card batch being closed, per transaction kind, as the
// batch close-out sends them to the gift-card host.
#include <string>

namespace quorlen {

struct TGiftBatchTotals {
  int Approved = 0;   // rows with an approving result code
  int Declined = 0;   // every other row
  int CodeCount = 0;  // the number of codes below (10)
  std::string Codes;    // "0101;0102;0103;0104;0105;0106;0108;0109;0111;0114"
  std::string Counts;   // approved rows of each code, joined with ';'
  std::string Amounts;  // their AMT cents added up, joined with ';'
};

// The host's code of a gift row's type caption; "?" for a caption it lacks.
std::string GiftCodeOfCaption(const std::string& caption);

// Totals of the batch of the last approved gift row, over all its rows from
// the day its first row was stored to today. A database that cannot be read
// raises EQuorlenError.
TGiftBatchTotals GiftBatchTotalsByCode();

}  // namespace quorlen
