#pragma once
// A replay's ".err" file takes each of the replay's lines once, whatever
// kill cuts the replay, or the start that answers its lines again from their
// rows: sent again whole, a line it held twice would be charged twice.
// Before a line is added, the size the file has is noted durably in its
// marks file beside it (the ".err" name with ".erm"), under the line's key
// (the held request's file and the line's place, HeldLineKey). A line added
// again under a key noted (its answer was never journalled, so a start
// answers it again) first cuts the file back to the size noted for it, and
// with it every line added after it, which the start adds again in order.
// The marks of another request's lines (a replay answered whole) give way to
// the first line of the next.
#include <set>
#include <string>

namespace quorlen {

// The server's step of adding a line to a replay's ".err" file: its mark
// written, the line not yet added.
inline constexpr const char* kStepErrLineMarked = "err-line-marked";

// The marks file of the ".err" file at `errPath`.
std::string ErrLineMarksPath(const std::string& errPath);

// Adds `text` as one line of the ".err" file at `errPath`, once for
// `lineKey` (plainly appended when the key is empty: a line no start
// answers again). Raises when the mark or the line cannot be written; the
// line is then not kept there.
void AddErrLineOnce(const std::string& errPath, const std::string& lineKey, const std::string& text);

// The keys of the lines that stand in the ".err" file at `errPath` as its
// marks note them: the very file noted, grown past the size noted for the
// line (a line whose mark was written and whose text never was stands not).
std::set<std::string> ErrLinesStanding(const std::string& errPath);

}  // namespace quorlen
