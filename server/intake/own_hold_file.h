#pragma once
// A held request the server may not write (its writer left it readable only,
// as point-of-sale software running with umask 022 does) cannot have its card
// data written over in place. It is replaced by a hold file of the server's
// own: the new content written whole and synced beside it under a hidden name
// that no pass takes, then renamed over it, which the folder (the group's to
// write) allows. No file then holds the request in clear. A stop before the
// rename leaves the hidden file (the request encrypted, or NULs), which the
// next start removes (stop_leftovers.h).
#include <string>

#include "platform/fd_io.h"
#include "server/intake/folder_file_io.h"

namespace quorlen {

// The end of the hidden name the new hold file is written under.
inline constexpr const char* kOwnHoldSuffix = ".own";

// Puts a new file holding `content` in place of the identified file at
// `path`; `identity` and `keptOpen` (let go of first) then name the new
// file, kept open as the old one was. Raises when it cannot (the old file
// stays, its identity and descriptor untouched).
void ReplaceWithOwnFile(const std::string& path, const std::string& content, TFileIdentity& identity,
                        TSharedFd& keptOpen);

}  // namespace quorlen
