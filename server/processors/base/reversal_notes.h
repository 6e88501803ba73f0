#pragma once
// What came of the reversal a link sends at once for a sale whose outcome is
// unknown, written on the sale's row. The link server keeps the row of such a
// sale saying its reversal is due (call_journal.h's notes); once the host has
// answered the reversal, the note says "reversed" or "reversal declined
// (code)". A reversal that got no answer leaves the row due.
#include <cstdint>
#include <string>

namespace quorlen {

// The id of the row of unknown outcome of `processor` stored after the row
// `newestBefore` (the call's mark), the newest one; empty when there is none
// (its row waits in a spool, or none could be kept).
std::string UnknownOutcomeRowAfter(int processor, int64_t newestBefore);

// Gives the row `qvid` the note `now` in place of `due` at the end of its
// description, in one write that checks it still ends so (another program
// may have settled it meanwhile): false when it does not.
bool ChangeReversalNote(const std::string& qvid, const std::string& due, const std::string& now);

}  // namespace quorlen
