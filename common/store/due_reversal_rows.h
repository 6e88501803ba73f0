#pragma once
// Which rows of unknown outcome may owe a reversal whose try has come, found
// without reading the others. A try that met no answer leaves the row its
// time of next try in REVERSALNO, "next@<seconds since 1970>" (ten digits),
// beside the "(tried N)" of its note, so that it survives a restart as the
// tries do. Every other value such a row holds before its first try sorts
// below that mark (empty, a type "1", "2" or "TimeOutReversal", a claim
// "<pid>@<seconds>"), so one range of an index of these rows alone selects
// the rows whose try has come: the search costs what it finds, not what is
// due. The rows' notes are read by the caller (reversal_notes.h): a row found
// here is only a candidate.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorlen {

class TQVDatabase;

// The REVERSALNO of a row the owner settled with a void or force made for it
// (settle_picked_row.h): no reversal is owed, whatever its notes say.
inline constexpr const char* kSettledReversalNo = "settled";

// The REVERSALNO of a row whose next try is at `at` (seconds since 1970).
std::string ReversalNextTry(std::chrono::seconds at);
// The time of next try a REVERSALNO holds; nothing for any other value.
std::optional<std::chrono::seconds> ReadReversalNextTry(const std::string& reversalNo);

// True when the database has the transaction table; false for a root whose
// database is not made yet (nothing is owed there). Makes the index of the
// rows that may owe a reversal when it is missing or of an earlier version:
// one write, once.
bool PrepareDueReversalRows(TQVDatabase& database);

// The ids of `processor`'s rows of unknown outcome whose notes speak of a
// reversal still owed (a declined one is final and not among them, nor is a
// row the owner settled with a void or force) and whose
// try has come by `now` (or whatever their next try, with
// `whateverTheNextTry`), at most `limit`: those never tried first, then by
// their next try. A next try further than `furthest` after `now` is one a
// clock set back left: it counts as come.
std::vector<std::int64_t> DueReversalRowIds(TQVDatabase& database, int processor, std::chrono::seconds now,
                                            std::chrono::seconds furthest, bool whateverTheNextTry, int limit);

}  // namespace quorlen
