#pragma once
// The database a process works on is the root's file it opened, and stays
// so. The database's folder is the group's, so a member could rename another
// file over it: a call that moves money would then be charged at the host
// with its row going to a file that is not the installation's, or nowhere.
// Before each such call the file at the database's path is checked to be the
// one first opened (same device and inode), a regular file of the root's
// group that no one outside the group may write; if not, the request is
// declined before any host is called.
#include <string>

namespace quorlen {

// The text of such a decline.
inline constexpr const char* kDatabaseReplacedText =
    "The system cannot store transactions: the database is not the installation's";

// Notes the file at `path` as this process's database, the first time that
// path is opened only.
void NoteDatabaseOpened(const std::string& path);

// True when the file at `path` is the one noted, a regular file, not a link,
// of the group of the system root, that others may not write (a path never
// opened by this process may also be missing: nothing was written there).
// When it is not, the first refusal of an episode traces
// "ERROR: <operation>- ..." and writes an audit entry under `eventSource`
// with the reason; further refusals stay quiet until the file is back.
bool DatabaseIsTheRoots(const std::string& path, const std::string& operation, const std::string& eventSource);
// The same for the database of the current installation.
bool DatabaseIsTheRoots(const std::string& operation, const std::string& eventSource);

// Forgets the noted file (tests).
void ForgetDatabaseOpened();

}  // namespace quorlen
