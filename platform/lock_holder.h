#pragma once
// Who holds a lock file: the process, its user and whether it is a Quorlen
// server, for the message of a program that found the lock taken. The kernel
// names the holder of a POSIX or flock lock (/proc/locks); an open-file lock
// is named by the descriptors this process may look at, or by the process id
// its holder wrote into the file, taken only when that process holds the file
// open as far as can be seen.
#include <string>

namespace quorlen {

// How the text of a holder that is some other program ends.
inline constexpr const char* kNotAServer = ", not a Quorlen server";

// "process 1234 (QorlnSrv) of user 997 (quorlen), a Quorlen server", or what
// can be said when the holder cannot be seen.
std::string LockHolderText(const std::string& lockFile);

// The same from given tables: `locks` as /proc/locks reads, `proc` the folder
// of the processes (tests give their own).
std::string LockHolderText(const std::string& lockFile, const std::string& locks, const std::string& proc);

}  // namespace quorlen
