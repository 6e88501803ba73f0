#pragma once
// The answers of the server's own replays of offline transactions (the
// requests it puts into "LocalTran", replay_folder.h). Nobody else reads
// them, and one left standing would make the next replay of the same name
// look like the rest of the request it answered (set aside unprocessed):
// the server takes each back once it stands, its outcomes told in the trace
// and the audit (a warning when a line was not approved), each line by where
// it went (replay_line_places.h): one the processor never acted on waits in
// the replay's ".err" file to be sent again, said "kept in" only once the
// file is seen to hold as many; one of unknown outcome stays with its row.
// Then the answer is removed.
#include <string>

namespace quorlen {

// Takes back the answer of every replay noted that stands answered (its
// request and its hold file gone). Never raises: a failure is traced and
// the answer left where it is.
void TakeBackReplayAnswers();

// Before a replay is put into "LocalTran" as the request file `requestPath`:
// an answer of that name standing there (a replay of the name answered in
// an earlier run, or one not taken back yet) is taken back first.
void TakeBackAnswerBefore(const std::string& requestPath);

}  // namespace quorlen
