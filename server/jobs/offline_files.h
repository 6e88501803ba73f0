#pragma once
// Feeding stored offline transactions back into processing: a file of
// offline request lines (the offline file, or an OFFLINE ".err" file) is
// checked, given the ".req" name the request loop reads, and moved into
// "LocalTran", where the next tick processes it. The lines stay encrypted on
// disk all the way; the request reader decrypts them in memory.
#include <string>

#include "server/intake/replay_folder.h"

namespace quorlen {

// Checks that every line that should be encrypted (one that does not both
// begin and end with a double quote) decrypts under the card-data key.
// Writes nothing. When a line does not, or the file cannot be read, warns
// (through the prompt and the trace) naming the lines, and gives false.
bool DecodeOfflineFile(const std::string& path);

// A file whose extension is not ".req" (any case) gets its base name with
// ".req" in its folder; a name without a three-letter extension keeps its
// whole name and gets ".req" appended. False, with a warning, when that name
// is taken, and false when the rename fails; `path` then stays as it was.
bool PrepareOfflineFileName(std::string& path);

// Moves the file into "LocalTran" under `name`. Never replaces a file
// waiting there: a failed move is warned about and traced, and the file
// stays where it is.
bool MoveIntoLocalTran(const std::string& path, const std::string& name);

// Moves a file to `to` unless a file of that name exists there.
[[nodiscard]] bool MoveFileNoReplace(const std::string& from, const std::string& to);

}  // namespace quorlen
