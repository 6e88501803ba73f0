#pragma once
// Which executables the system may start. Programs run with the rights of
// whoever starts them (the service user's server, a clerk's terminal), so one
// that a member of the root's group could have put or changed must never run:
// a program is started only when it, and the folder it lies in, belong to
// root or to this process's user and neither is writable by the group or by
// others. The package's program folder passes; the root's folders, which the
// group writes, never do.
#include <string>

namespace quorlen {

// "" when the program at `path` (links followed) may be started; else why not
// ("<path> is not started: its folder <folder> may be written by other
// users").
std::string UntrustedProgramReason(const std::string& path);

// Tests: the folder OwnExecutableFolder (process.h) gives instead ("" for the
// real one), where the system's programs are looked for.
void SetProgramFolderForTesting(const std::string& folder);

}  // namespace quorlen
