#pragma once
// The lines of a replay its ".err" file could not take (a full disk), by the
// running replay or by the start that answers a cut replay's lines again:
// they go back into the offline file, to be sent with the pending Offline
// transactions; what cannot be kept there either is said (trace and audit,
// a warning), never dropped unsaid.
#include <string>
#include <vector>

namespace quorlen {

// `request`: the replay's request file, as the warning names it.
void KeepUnkeptReplayLines(const std::vector<std::string>& lines, const std::string& request);

}  // namespace quorlen
