#pragma once
// The transactions the not-captured tool looks at: the shared detail list of
// the first processor, loaded for a date range with the tool's reading, and
// the test that tells which "0NC" rows were forced already.
#include <string>
#include <vector>

#include "platform/clock.h"

namespace quorlen {

class TReportDetailItems;

// One row as the tool reads it. The account is decrypted and stays in
// memory only, for the Force.
struct TNotCapturedRow {
  std::string qvid;
  std::string forcedMark;  // QVTRANSTATUS: empty, "1" (Force sent, outcome not known) or "2" (forced)
  std::string tranType;
  std::string account;
  std::string expiry;  // MMYY
  std::string amount;  // whole cents
  std::string approvalCode;
  std::string actionCode;
  std::string receipt;
  std::string clerk;
};

// The list's options as the tool sets them, for any caller that loads it.
void SetNotCapturedReading(TReportDetailItems& list);

// The first merchant's first-processor transactions from the start day
// 00:00:00 to the end day 23:59:59, in the order of local date, local time
// and item number. A database error, or a stored account that does not
// decrypt, raises.
std::vector<TNotCapturedRow> LoadNotCapturedRows(const LocalDateTime& start, const LocalDateTime& end);

// True when row i counts as forced: it carries the tool's mark, or a row from
// position i on is an approved "CC Force" of the same account, expiry, amount
// and approval code, or an approved pre-authorisation completion of the same
// account and approval code (any amount).
bool AlreadyForced(const std::vector<TNotCapturedRow>& rows, std::size_t i);
// A "0NC" row not forced already.
bool NeedsForce(const std::vector<TNotCapturedRow>& rows, std::size_t i);
int CountToForce(const std::vector<TNotCapturedRow>& rows);
// A "0NC" row that an earlier Force of the tool may have captured: it was
// sent and no answer said what the processor did, and no approved Force of
// it is stored since. The owner checks it with the processor.
bool AwaitsCheck(const std::vector<TNotCapturedRow>& rows, std::size_t i);

}  // namespace quorlen
