#pragma once
// The trace log: the one call through which the server's code reports what it
// does. Each entry passes when the detail level configured in "QorlnSrv.ini"
// (read again once a second at most, and at once after this process saved a
// settings file) is at least the entry's level, and goes to the
// sink that the server's monitor window registers. Without a sink the entry is
// dropped. The trace log never raises and never reports a failure of its own.
#include <functional>
#include <string>

namespace quorlen {

// Receives the error flag and the text of an entry that passed the level.
using TraceSink = std::function<void(bool isError, const std::string& text)>;

// Registers the sink (an empty function removes it) and gives back the one it replaced.
TraceSink SetTraceSink(TraceSink sink);

// Level 0 for entries that are always wanted, 1 for detail. A failure caught by
// an operation is traced as "ERROR: " + operation + "- " + message with the
// error flag set; "~LINE~" asks for a separator line.
void TransactLog(bool isError, int level, const std::string& text) noexcept;

// Whether an entry of `level` passes now: a caller that puts a detail entry
// together for every request asks first, and while the level is off builds
// nothing.
bool TraceLevelPasses(int level) noexcept;

}  // namespace quorlen
