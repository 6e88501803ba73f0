#pragma once
// The one way the programs create and write files. Other users may write into
// several folders of a root (transaction folders, Printers, the spool, run),
// and whoever can write a folder can put a link, a FIFO or a file of their own
// under any name in it. So a new file is created only under a name nobody could
// foresee, exclusively and never through a link, and then renamed over its
// name; a file that is added to or rewritten in place is opened without
// following a link and used only when it is a regular file of ours. Nothing
// else in the programs opens a file for writing.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/root_modes.h"

namespace quorlen {

// How a new file is made: its permission bits exactly (the umask does not
// apply) and, when given, its owner and group (-1: left as the process makes
// them). Which file gets which is the caller's to say, by the root's table.
struct TFileMode {
  unsigned mode = kGroupReadFileMode;
  uid_t owner = static_cast<uid_t>(-1);
  gid_t group = static_cast<gid_t>(-1);
};

// Writes the bytes to a new file of an unforeseeable name in the same folder,
// syncs it and renames it over `path`, so a reader never sees half a file and
// whatever stood at `path` (a link included) is replaced, never written
// through. Creates missing parent folders. False (errno set, any old file
// left as it was) when the write fails.
[[nodiscard]] bool WriteFileAtomic(const std::string& path, const std::string& bytes, const TFileMode& mode);
[[nodiscard]] bool WriteFileAtomic(const std::string& path, const std::string& bytes,
                                   unsigned mode = kGroupReadFileMode);

// How a settings file is made: readable and writable by its owner, readable
// by the system root's group, by no one else; given the root's group where
// this process may (root, or a member of it).
TFileMode SettingsFileMode();

// Whether a folder entry's name is one of WriteFileAtomic's temporary files,
// left behind only when a program was killed in the middle of a write.
bool IsInterruptedWriteName(const std::string& name);

// What OpenFileSafely may do besides opening an existing file of ours.
enum TOpenRule : unsigned {
  kExistingOnly = 0,
  kCreateWhenMissing = 1,  // a missing file is first created exclusively with the mode given
  kAnyOwner = 2,           // a file another user made is used too (a request a point of sale dropped)
  kFifoToo = 4,            // a FIFO is opened too, waiting for its reader: only for a sink the
                           // process's own environment names, never for a name in a shared folder
};

// Opens an existing file for `flags` (O_RDONLY, O_WRONLY | O_APPEND, O_RDWR,
// O_TRUNC allowed) without following a link or waiting on a FIFO, and only
// when it is a regular file of the installation (IsInstallationFile, with
// `mode.owner` and `mode.mode`; anyone's with kAnyOwner). -1 with errno when it cannot be
// (SafeOpenReason says why). `opened`, when given, receives the status of the
// file opened. A regular file's descriptor may keep O_NONBLOCK, which changes
// nothing for one.
[[nodiscard]] int OpenFileSafely(const std::string& path, int flags, const TFileMode& mode, unsigned rules,
                                 struct stat* opened = nullptr);
// Reads a whole existing file opened as OpenFileSafely opens it (`mode`,
// `rules`), no further than `longest` bytes. False with errno when it cannot
// be opened (SafeOpenReason says why) or read, EFBIG when it is longer.
[[nodiscard]] bool ReadFileSafely(const std::string& path, const TFileMode& mode, unsigned rules, std::size_t longest,
                                  std::string& bytes);
// The common case: a log or journal line added at the end, the file created when missing.
[[nodiscard]] int OpenForAppend(const std::string& path, unsigned mode);

// Claims a new name: creates the file exclusively, never through a link and
// never over anything already there; -1 with errno EEXIST when the name is taken.
[[nodiscard]] int CreateFileExclusive(const std::string& path, const TFileMode& mode);

// CreateFileExclusive for the files made once a request (answers): where the
// process's umask leaves every bit of the mode, the create gives the file its
// mode itself, sparing the call that sets it afterwards. In a folder with a
// default ACL the ACL, not the umask, bounds a new file's bits there as it
// does for every file made in it. Only for a process that changes its umask
// through ChangeProcessUmask alone.
[[nodiscard]] int CreateFileExclusiveInUmask(const std::string& path, const TFileMode& mode);
// Sets the process's umask (as umask does, giving the one before) so that a
// file created meanwhile on another thread still gets its mode exactly.
mode_t ChangeProcessUmask(mode_t mask);
// The umask a /proc/<pid>/status text gives on its "Umask:" line (an octal
// number); false when there is no such line or it is not one.
bool ParseStatusUmask(std::string_view status, mode_t& umask);

// Reads a whole file that must be a regular file of at most `maxBytes` (a CA
// bundle, a certificate): a link is followed, as an administrator may point at
// one, but a FIFO, a device or a folder is refused at once, never waited on.
// False with `problem` saying why.
[[nodiscard]] bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                                   std::string& problem);
// Room enough for any set of certificate authorities in PEM.
inline constexpr std::size_t kMaxCaBundleBytes = 16u << 20;

// Why an open of the above failed, for messages: "it is a link, which is not
// followed", "it is not a regular file", "it belongs to another user", or the
// system's own reason.
std::string SafeOpenReason(int error);

}  // namespace quorlen
