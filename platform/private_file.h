#pragma once
// What a service runs by (its key, its lock) lies in a folder that only the
// service's user and root may write, never in one of the root's group: a
// member could otherwise delete, replace or lock it. The folder and its files
// are checked as they are used, so a folder or file someone else made or
// opened up is refused with its reason rather than trusted.
#include <cstddef>
#include <string>

namespace quorlen {

// Makes `folder` (0700) when missing; one of this user's with more rights is
// brought to 0700. "" when it is the process's user's (or root's), not a link,
// and nobody else may write it; otherwise the reason, with the path.
std::string PreparePrivateFolder(const std::string& folder);

enum class TPrivateRead { Read, Missing, Refused };

// Reads a file of such a folder whole: only a regular file (no link; a FIFO
// or a device is refused at once, never waited on) of this process's user or
// root, that nobody else may read or write, of at most `maxBytes`.
// `problem` says why when it is refused.
TPrivateRead ReadPrivateFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                             std::string& problem);

// Takes the lock of a private folder's lock file (made 0600 when missing) for
// the life of the process: the descriptor, or -1 with `held` telling another
// holder from a file that cannot be used (`problem` says why).
int LockPrivateFile(const std::string& path, bool& held, std::string& problem);

}  // namespace quorlen
