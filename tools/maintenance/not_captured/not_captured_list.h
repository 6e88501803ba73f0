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
  std::string merchant;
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

// The "0NC" rows whose Force by the tool had an unknown outcome (mark 1) and
// that a Force approved since captured all the same: the owner's Force at the
// terminal, or the tool's own once the server got its answer. Such a Force
// is one found as above, or, since a host may answer a Force with an
// approval code of its own, one known by what it shares with its sale: an
// approved "CC Force" at a later position, of the same merchant, card and
// amount. Each Force counts for one sale only, handed out in this order:
//   1. every "0NC" row takes the Forces found for it as above;
//   2. every other "0NC" row that took none and was not left so by the tool
//      (forced by it, or not forced yet) takes the earliest Force left after
//      it;
//   3. the rows the tool left so, in their order, each take the earliest
//      Force left after it.
// So a Force made for another sale of the card and amount never settles one
// whose Force nobody knows; where it is unclear which sale a Force was for,
// the row stays named.
std::vector<bool> ForcedSinceUnknown(const std::vector<TNotCapturedRow>& rows);

// A "0NC" row that an earlier Force of the tool may have captured: it was
// sent and no answer said what the processor did, and no approved Force of
// it is stored since (`forcedSince`: ForcedSinceUnknown of the rows).
bool AwaitsCheck(const std::vector<TNotCapturedRow>& rows, std::size_t i, const std::vector<bool>& forcedSince);
bool AwaitsCheck(const std::vector<TNotCapturedRow>& rows, std::size_t i);

}  // namespace quorlen
