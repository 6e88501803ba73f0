#pragma once
// A replay of offline transactions left held because some of its lines could
// be kept nowhere (a full disk: neither its ".err" file nor the offline file
// took them; unkept_replay_lines.h). Before another replay takes its name it
// is finished as a start finishes it: its lines answered again from their
// rows, or as never sent, and kept where there is room now, its answer put in
// place to be taken back. The window tells its waiting lines too.
#include <string>
#include <utility>
#include <vector>

namespace quorlen {

// Finishes the replay held under the request file `requestPath` ("LocalTran"),
// if one is. True when none is held there any more (answered, or put back
// under its request's name when nothing of it went out); false when it still
// waits (traced), so that nothing is put in its place.
[[nodiscard]] bool FinishHeldReplay(const std::string& requestPath);

// The request files of the server's own replays whose holds stand in
// "LocalTran" (held, or in hand).
std::vector<std::string> HeldReplayRequests();

// The replays of the server's own that wait held, each with how many of its
// lines wait unanswered (their holds, as the trace names them).
std::vector<std::pair<std::string, int>> HeldReplayLines();

}  // namespace quorlen
