#pragma once
// The lines of a replay its ".err" file could not take (a full disk), by the
// running replay or by the start that answers a cut replay's lines again:
// they go back into the offline file, all of them or none, to be sent with
// the pending Offline transactions. Where that file cannot take them either,
// they are never dropped: the replay's request stays held with those lines
// unanswered (its journal holds only the answers before them), to be
// answered and kept at the next start or the next replay of the offline
// file once there is room; the trace, the audit and the window say so.
#include <string>
#include <vector>

namespace quorlen {

// `request`: the replay's request file, as the warning names it. True when
// every line has its place now (or there was none); false when none was
// kept: the caller keeps the request held.
[[nodiscard]] bool KeepUnkeptReplayLines(const std::vector<std::string>& lines, const std::string& request);

}  // namespace quorlen
