#pragma once
// What a stop at any instant can leave half done in a transaction folder: a
// hidden file the server was writing to put in place of another, never taken
// by a pass of the request loop (which leaves hidden names alone) nor by the
// start's set-aside of stale files. Some hold a request in clear. Each start
// removes them before anything else there is dealt with; one that no other
// name holds is written over first, so no clear byte of it stays on the disk.
#include <string>
#include <vector>

namespace quorlen {

// In each folder (as the settings name them): every such file of the
// server's own is written over (when no other name holds it) and removed,
// each traced. Gives how many.
int WipeWhatAStopLeftHalfDone(const std::vector<std::string>& folders);

}  // namespace quorlen
