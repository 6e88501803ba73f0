#pragma once
// The not-captured tool's mark on a transaction it forces, in the row's own
// QVTRANSTATUS (which no other writer fills): NULL while it may be forced,
// 1 once a Force was sent, 2 once the Force was approved. A Force whose
// outcome nobody knows (no answer, or one that says so) keeps 1 until an
// approved Force of the sale is found stored since (the owner's, or the
// tool's own answered late): it may stand at the host, and a Force is never
// taken back, so the tool leaves the row to the owner to check with the
// processor and never forces it again. A decline, or a Force that was never
// sent, sets the mark back to NULL. The mark is the tool's one write to the
// database; it keeps a row from being forced twice, also when the server
// stored the Force as a pre-authorisation completion.
#include <string>

namespace quorlen {

enum class TForcedMark { None = 0, Sent = 1, Forced = 2 };

// Sets the mark to Sent when the row has none yet, in one write transaction
// under the busy rule: true when this run took the row, false when another
// run had. Raises when the mark cannot be written (a lock held past the
// retries) or the id is not a row id.
bool TakeForForce(const std::string& qvid);
// Sets the mark of a row this run took.
void SetForcedMark(const std::string& qvid, TForcedMark mark);
// Sets Forced on a row whose Force had an unknown outcome (Sent) once an
// approved Force of it is found since, as its approved answer would have;
// a row with any other mark stays as it is.
void MarkForcedSince(const std::string& qvid);

}  // namespace quorlen
