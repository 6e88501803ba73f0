#pragma once
// The mark of a first-processor row that the host's batch total lacks. The
// host reports its batch total with every answer; when the total it gives
// with the next transaction lacks exactly the amount of the row before, it
// either reversed that transaction or started its running total again (a
// restart, a fail-over), and nothing here can tell which. Sending the
// transaction again would charge the customer twice in the second case, so
// nothing is sent: the row keeps its approval and its description gets a
// note after "; " (as the notes of a row of unknown outcome follow its
// reason), so that the owner sees the row in the detail report and the
// look-up and settles it with the processor.
#include <string>

namespace quorlen {

// The note the description of such a row ends with.
inline constexpr const char* kHostTotalLacksNote = "not in the host's batch total";
// Its state, as the reports' result columns show it.
inline constexpr const char* kHostTotalLacksState = "HOST LACKS";
// What the state means to the owner, wherever it shows.
inline constexpr const char* kHostTotalLacksExplanation =
    "not in the host's batch total: find it on the processor's statement";

// The description with the note (once; the host's verbiage shortened where
// the column needs it, never the note).
std::string WithHostTotalLacksNote(const std::string& description);
// Whether the description carries the note.
bool HostTotalLacks(const std::string& description);
// The host's own verbiage: the description without the note.
std::string HostVerbiage(const std::string& description);

}  // namespace quorlen
