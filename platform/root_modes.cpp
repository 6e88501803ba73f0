#include "platform/root_modes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system_root.h"

namespace quorlen {

bool IsInstallationFile(const struct stat& file, uid_t namedOwner, unsigned modelMode) {
  if (file.st_uid == ::geteuid() || file.st_uid == 0) return true;
  if (namedOwner != static_cast<uid_t>(-1) && file.st_uid == namedOwner) return true;
  struct stat root {};
  if (::stat(QuorlenRoot().c_str(), &root) != 0) return false;
  if (file.st_uid == root.st_uid) return true;
  // Only a member can give a file the group (or make it in the root's setgid
  // folders); a file others may write could hold anyone's bytes.
  const bool groupWritten = (modelMode & S_IWGRP) != 0;
  return groupWritten && file.st_gid == root.st_gid && (file.st_mode & S_IWOTH) == 0;
}

namespace {

// What the group lacks of the table's bits for this kind of entry; 0 for
// anything but a regular file or a folder.
unsigned GroupBitsMissing(const struct stat& st, unsigned modelMode) {
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return 0;
  return modelMode & S_IRWXG & ~st.st_mode;
}

// Named inside the root without a way back out of it: folders above a
// personal root, or an output folder elsewhere, are the user's own business.
bool NamedInsideRoot(const std::string& path, const std::string& root) {
  if (root.empty() || path.find("/../") != std::string::npos || path.ends_with("/..")) return false;
  if (path == root) return true;
  const bool below = root.back() == '/' || (path.size() > root.size() && path[root.size()] == '/');
  return below && path.compare(0, root.size(), root) == 0;
}

}  // namespace

void BringToModel(int fd, const struct stat& opened, const std::string& path, unsigned modelMode) {
  const unsigned missing = GroupBitsMissing(opened, modelMode);
  if (missing == 0) return;
  const uid_t self = ::geteuid();
  const bool mayChange = opened.st_uid == self || (self == 0 && IsInstallationFile(opened, -1, modelMode));
  if (!mayChange) return;
  const std::string root = QuorlenRoot();
  struct stat rootInfo {};
  if (!NamedInsideRoot(path, root) || ::stat(root.c_str(), &rootInfo) != 0 || opened.st_gid != rootInfo.st_gid) return;
  const unsigned mode = (opened.st_mode & 07777) | missing;
  const unsigned setgid = S_ISDIR(opened.st_mode) ? modelMode & S_ISGID : 0;
  // A service barred from setting set-id bits still gives the group its access.
  if (setgid == 0 || ::fchmod(fd, mode | setgid) != 0) (void)::fchmod(fd, mode);
}

void BringToModel(const std::string& path, unsigned modelMode) {
  struct stat seen {};
  if (::lstat(path.c_str(), &seen) != 0 || GroupBitsMissing(seen, modelMode) == 0) return;
  // Opened only for its mode: never through a link, never waiting on anything.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  if (::fstat(fd, &opened) == 0 && opened.st_dev == seen.st_dev && opened.st_ino == seen.st_ino) {
    BringToModel(fd, opened, path, modelMode);
  }
  ::close(fd);
}

std::string KeepRootEntriesToTheirOwners(const std::string& root) {
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "The system root " + root + " cannot be opened: " + std::strerror(errno);
  struct stat st {};
  std::string problem;
  if (::fstat(fd, &st) != 0) {
    problem = "The system root " + root + " cannot be looked at: " + std::strerror(errno);
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
    const bool mayChange = st.st_uid == ::geteuid() || ::geteuid() == 0;
    if (!mayChange || ::fchmod(fd, (st.st_mode & 07777) | S_ISVTX) != 0) {
      problem = "The system root " + root + " lets its group rename what lies in it (no sticky bit), and " +
                (mayChange ? std::string("it cannot be set: ") + std::strerror(errno)
                           : std::string("only its owner or root can set it")) +
                "; run quorlen-setup as root to set it";
    }
  }
  ::close(fd);
  return problem;
}

}  // namespace quorlen
