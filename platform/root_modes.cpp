#include "platform/root_modes.h"

#include <unistd.h>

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

}  // namespace quorlen
