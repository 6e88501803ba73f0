/*
 * Swaps a file for new content by writing a sibling, checking the path's identity, renaming, then
 * reopening to refresh the caller's identity and descriptor. Failures up to the rename unlink the
 * sibling and raise.
 */
#include "server/intake/own_hold_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/base/qv_exception.h"

namespace quorlen {

namespace {

// "/in/a.pro" gives "/in/.a.pro.own"; a bare "a.pro" gives ".a.pro.own". Sharing the folder spares
// the rename a move between file systems.
std::string HiddenSibling(const std::string& path) {
  const auto separator = path.find_last_of('/');
  const std::size_t name = separator == std::string::npos ? 0 : separator + 1;
  return path.substr(0, name) + "." + path.substr(name) + kOwnHoldSuffix;
}

}  // namespace

void ReplaceWithOwnFile(const std::string& path, const std::string& content, TFileIdentity& identity,
                        TSharedFd& keptOpen) {
  const std::string temporary = HiddenSibling(path);
  try {
    WriteFolderFile(temporary, content);
  } catch (...) {
    (void)::unlink(temporary.c_str());
    throw;
  }
  if (!IsSameFolderFile(path, identity)) {
    (void)::unlink(temporary.c_str());
    throw EQuorlenError("Cannot replace " + path + ": it is no longer the file that was taken");
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    // Saved first, since unlink may change errno.
    const int error = errno;
    (void)::unlink(temporary.c_str());
    throw EQuorlenError("Cannot replace " + path + ": " + std::strerror(error));
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  keptOpen.reset();
  if (fd >= 0 && ::fstat(fd, &st) == 0) {
    identity = {st.st_dev, st.st_ino, true};
    keptOpen = ShareDescriptor(fd);
    return;
  }
  if (fd >= 0) ::close(fd);
  // The rename has already happened, so a failed reopen does not raise: it leaves a default
  // identity and no kept descriptor.
  identity = TFileIdentity{};
}

}  // namespace quorlen
