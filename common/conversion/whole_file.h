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

class TQVEncrypt;

// The whole file; raises EQuorlenError when it cannot be read.
std::string ReadWholeText(const std::string& path);

// Writes `bytes` as `path` whole, with the permission bits `mode`; an older
// file of that name is replaced in one rename. Raises EQuorlenError, leaving
// the older file as it was and no temporary file behind, when it fails.
void WriteWholeFile(const std::string& path, const std::string& bytes, unsigned mode);

// An encrypted backup is for its writer only.
inline constexpr unsigned kEncryptedBackupMode = 0600;

// The name of a history file's encrypted backup: "TRN_20050301.dat" ->
// "TRN_20050301.enc_dat".
std::string EncryptedName(const std::string& path);

// Keeps the history file `file` in `folder` as its encrypted backup
// (EncryptedName of its own name) under `cipher`, the installation's
// card-data key, replacing an older one. The file's lines may hold card
// numbers in clear, so nothing of it is ever written in clear: the copy is
// encrypted before it is written under a temporary name, synced and renamed,
// and the folder synced, so a kill at any moment leaves the old backup, the
// new one or an encrypted temporary file the next run removes. The folder is
// made when missing; the backup is for its writer only.
void WriteEncryptedBackup(const std::string& folder, const std::string& file, const TQVEncrypt& cipher);

// Removes the temporary files of whole writes in `folder` (not below it).
void RemoveInterruptedRewrites(const std::string& folder);

// Tests: the next whole write of `path` fails after this many bytes (once).
void FailWholeWriteForTesting(const std::string& path, std::size_t bytesWritten);

}  // namespace quorlen
