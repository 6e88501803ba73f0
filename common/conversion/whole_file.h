#pragma once
// Files of the conversion are replaced whole: the new content goes under a
// temporary name in the same folder, is flushed and then renamed over the
// old file, so a crash or a full disk never leaves a file half written or
// missing. Temporary names begin with "." so that no history mask matches
// them, and end in ".qvconvert" so that a later run finds and removes those
// an interrupted run left behind.
#include <cstddef>
#include <string>
#include <vector>

// SplitTextLines: the lines of a text, for the readers of the conversion.
#include "platform/ascii_text.h"

namespace quorlen {

// The whole file; raises EQuorlenError when it cannot be read.
std::string ReadWholeText(const std::string& path);

// Writes `bytes` as `path` whole, with the permission bits `mode`; an older
// file of that name is replaced in one rename. Raises EQuorlenError, leaving
// the older file as it was and no temporary file behind, when it fails.
void WriteWholeFile(const std::string& path, const std::string& bytes, unsigned mode);

// Copies `bytes`, the content of `file`, whole into `folder` under the file's
// own name, replacing an older copy. Backups may hold card numbers in clear:
// the folder (made when missing) and the copy are for the owner only.
void WriteBackupCopy(const std::string& folder, const std::string& file, const std::string& bytes);

// Removes the temporary files of whole writes in `folder` (not below it).
void RemoveInterruptedRewrites(const std::string& folder);

// Tests: the next whole write of `path` fails after this many bytes (once).
void FailWholeWriteForTesting(const std::string& path, std::size_t bytesWritten);

}  // namespace quorlen
