#pragma once
// Who may read and write what in a system root: one table, the same as the
// one in docs/administrator-guide.md. An installed root belongs to the service user and
// the group "quorlen"; the group's members (the desktop users who run the
// server and the terminal, and the point of sale that drops requests) do all
// that the service user does, so the programs create by these modes whatever
// the umask, and the root's own mode decides who reaches any of it.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace quorlen {

// Every folder of the root (transaction folders, run, etc, History, spool):
// the group creates, renames and removes files in it, and setgid keeps the
// root's group on everything made below.
inline constexpr unsigned kRootFolderMode = 02770;
// The root's own folder: the group makes folders and files in it, but only
// their owners (and root, and the root's owner) rename or remove what is
// there: no member moves the key service's folder, run/ or etc/ aside.
inline constexpr unsigned kRootTopFolderMode = 03770;
// Settings and answers: read by the group; a writer replaces them whole
// (a new file renamed into the folder), so nobody writes them in place.
inline constexpr unsigned kGroupReadFileMode = 0640;
// Files written in place by whichever member's program runs: the database,
// logs, lock files, the link servers' record files, the server's spool.
inline constexpr unsigned kGroupWriteFileMode = 0660;
// The key service's wrapped card-data key: read by the key service alone,
// which hands the key only to the root's user and group.
inline constexpr unsigned kOwnerOnlyFileMode = 0600;

// Whether a file found in a folder of the root may be used as one of the
// installation's own, rather than one planted by someone else. It is when it
// belongs to this process's user, to root, to the owner of the root folder
// (the service user) or to `namedOwner` (-1: none); and, for a file the table
// makes the group's to write (`modelMode` carries the group's write bit),
// also when another member of the group made it: it carries the root's group
// and nobody outside the group may write it.
bool IsInstallationFile(const struct stat& file, uid_t namedOwner, unsigned modelMode);

// An older build left some files and folders of existing roots stricter than
// this table (a lock at 0640, a log at 0600, run at 0700); a member's server
// then could not use them after an upgrade. So when a program opens or
// prepares one, the group gets what the table gives that kind (`modelMode`),
// setgid too for a folder. Only a regular file or folder at `path` inside the
// root, carrying the root's group, and only by its owner or by root for an
// installation file; nothing is ever taken away, so a file the table keeps
// private (no group bits) is never widened. Failures are left to the open or
// check that follows, which names the file.
void BringToModel(int fd, const struct stat& opened, const std::string& path, unsigned modelMode);
// The same for a file or folder not yet open; a link at `path` is not followed.
void BringToModel(const std::string& path, unsigned modelMode);

// Gives the root's own folder the sticky bit where others than its owner may
// write it (kRootTopFolderMode), when this process owns it or is root. ""
// when the root is kept so (or nobody else may write it); otherwise the
// reason, for a warning: what lies in the root can then be moved by anyone
// who may write it.
std::string KeepRootEntriesToTheirOwners(const std::string& root);

}  // namespace quorlen
