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

#include "server/intake/request_file.h"

namespace quorlen {

// `request`: the replay's request file, as the warning names it. True when
// every line has its place now (or there was none); false when none was
// kept: the caller keeps the request held.
// Lines of a held request are noted (unkept_lines_note.h) before they go
// into the offline file: the caller forgets the note once the journal holds
// their answers.
[[nodiscard]] bool KeepUnkeptReplayLines(const std::vector<TUnkeptLine>& lines, const std::string& request);

// Their answers are journalled: the note of where they went goes.
void ForgetKeptReplayLines(const std::vector<TUnkeptLine>& lines);

// Stop points: the lines noted, not yet in the offline file; in it, their
// answers not yet journalled.
inline constexpr const char* kStepUnkeptLinesNoted = "unkept-lines-noted";
inline constexpr const char* kStepUnkeptLinesKept = "unkept-lines-kept";

}  // namespace quorlen
