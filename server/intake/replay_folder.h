#pragma once
// "LocalTran" below the installation folder: where the server feeds its own
// replays of offline transactions back into processing (the offline file, a
// file the owner picked, an OFFLINE ".err" file sent again), and where the
// terminal working by its own modem drops its requests. The server notes
// the replays it puts there, so that it takes back their answers and no
// other's.
#include <string>
#include <vector>

namespace quorlen {

// Whether `name` is a plain name of a file there (no folder, no hidden name,
// no control character): the noted replays are kept by such names in the
// offline folder ("Replays.lst"), so that a start after a kill or a power
// cut takes back a replay the last run left.
[[nodiscard]] bool IsReplayFileName(const std::string& name);

// The folder, as on this machine.
std::string LocalTranFolder();

// Whether the file at `path` lies in it.
[[nodiscard]] bool InLocalTran(const std::string& path);

// The server put a replay there as the request file at `path`.
void NoteOwnReplay(const std::string& path);
// Whether the request file at `path` is such a replay: noted in this run or
// one before it,
// or the offline file's replay ("offline.req" there), which no other writer
// names so.
[[nodiscard]] bool IsOwnReplay(const std::string& path);
// The replays noted and not yet forgotten.
std::vector<std::string> OwnReplays();
void ForgetOwnReplay(const std::string& path);

}  // namespace quorlen
