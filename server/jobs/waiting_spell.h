#pragma once
// An offline spell that waits to be sent is never left unsaid across a stop.
// The owner's Yes to "Process all pending Offline transactions?" is noted
// ("Replay.asked" in the offline folder) until the work has carried it out:
// a stop, a kill or a power cut that cuts it leaves the note, and the first
// pass of the next run carries it out (the server online), or says that the
// spell waits (the server offline). The first pass of every run tells the
// spell lines that wait unsent: how many, and in which file.
#include <string>

namespace quorlen {

class TMonitorCore;
class TMonitorView;

// The owner confirmed the replay of the offline file; it is carried out.
void NoteReplayConfirmed();
void ForgetReplayConfirmed();
[[nodiscard]] bool ReplayConfirmed();

// The lines of the spells that wait unsent, told as one line ("" when none):
// the offline file's and those kept in the replays' ".err" files in
// "LocalTran".
std::string WaitingSpellNotice();

// The first pass's step that does the above, and the window's notice of
// the lines that wait (ShowWaitingSpell), told again whenever one of their
// files changed.
void InstallWaitingSpellCheck(TMonitorCore& core, TMonitorView& view);

}  // namespace quorlen
