#include "platform/named_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/system_root.h"

namespace quorlen {

namespace {

// Open-file-description locks: owned by this open file, not by the process, so
// two objects of one process exclude each other too, and a query (F_OFD_GETLK)
// never disturbs the holder.
flock WholeFile(short type) {
  flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  fl.l_pid = 0;
  return fl;
}

}  // namespace

std::string TNamedLock::LockFilePath(const std::string& name) {
  std::string file;
  for (char c : name) file += (c == '\\' || c == '/') ? '_' : c;
  return JoinPath(JoinPath(QuorlenRoot(), "run"), file + ".lock");
}

TNamedLock::TNamedLock(std::string name) : name_(std::move(name)) {}

TNamedLock::~TNamedLock() { Release(); }

bool TNamedLock::Acquire() {
  if (fd_ >= 0) return true;
  if (!ForceDirectories(JoinPath(QuorlenRoot(), "run"), 0700)) return false;
  const std::string path = LockFilePath(name_);
  // Readable by the group too: on an installed system the key service runs as
  // its own user, and the programs of the installation's group see that it
  // holds its lock. The lock file holds nothing; the run folder stays private
  // (0700) where no installation made it shared.
  const int fd = OpenFileSafely(path, O_RDWR, TFileMode{0640}, kCreateWhenMissing);
  if (fd < 0) return false;
  flock fl = WholeFile(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void TNamedLock::Release() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool TNamedLock::IsHeld(const std::string& name) {
  const int fd = ::open(LockFilePath(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  flock fl = WholeFile(F_WRLCK);
  const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

}  // namespace quorlen
