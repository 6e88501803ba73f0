#pragma once
// Where the installation lives on Linux. Windows paths of the system ("C:\TWL",
// "C:\FZ", the installation folder) are mapped below one system root, and an
// existing file is found whatever the case of its name, because the system's
// files were named on a file system that ignored case.
#include <string>

#include "platform/safe_file.h"  // WriteFileAtomic, which most writers of the root call

namespace quorlen {

// $QUORLEN_ROOT; else /var/lib/quorlen for root; else $XDG_DATA_HOME/quorlen
// (~/.local/share/quorlen when that is unset).
std::string QuorlenRoot();

// Maps a path as the system writes it to a path on this machine:
//  - "C:\X\Y" (or "C:/X/Y") -> <root>/X/Y; another drive letter D -> <root>/D/...
//  - a path that starts with "/" is used as it is;
//  - anything else is relative and keeps being relative.
// Both separators are accepted. Each component that exists under another case
// is replaced by the existing spelling; components that do not exist keep the
// spelling given, so the result can be used to create them. Within a pass
// of the request loop (settings_pass.h) a path is mapped once, and what a
// pass found serves the passes of every thread that begin within a look's
// time (kSettingsLookLasts): a folder renamed meanwhile is found again by
// the first pass after that, or at once by a caller that found the mapped
// path missing and said so (ForgetMappedPath) or looked again (MapPathNow).
std::string MapPath(const std::string& path);
// The same, always looked up on disk; what it finds serves the passes that
// follow.
std::string MapPathNow(const std::string& path);
// An operation on `mapped` (a path MapPath gave) found it or one of its
// folders missing: every path that mapped to it or to one of its folders is
// looked up on disk again when it is next mapped, in this pass too.
void ForgetMappedPath(const std::string& mapped);

// A stored path as a user of this machine should see it: a drive path
// ("C:\X\Y") mapped as MapPath does, any other path as it is. Saving what
// is shown stores the path of this machine.
std::string ShownPath(const std::string& stored);

// Joins a folder and a name with one "/" between them; the name may itself hold
// Windows separators.
std::string JoinPath(const std::string& folder, const std::string& name);

// Creates a folder and its parents with exactly `mode` whatever the umask
// (the root's folder mode unless given); true when it exists afterwards.
bool ForceDirectories(const std::string& folder, unsigned mode = kRootFolderMode);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// Reads a whole file; false when it cannot be read.
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace quorlen
