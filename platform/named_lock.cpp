#include "platform/named_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/safe_file.h"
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
  std::string reason;
  return TryAcquire(reason) == TResult::Taken;
}

TNamedLock::TResult TNamedLock::TryAcquire(std::string& reason) {
  if (fd_ >= 0) return TResult::Taken;
  const std::string folder = JoinPath(QuorlenRoot(), "run");
  const std::string path = LockFilePath(name_);
  auto failed = [&reason](const std::string& what) {
    reason = what + ": " + SafeOpenReason(errno);
    return TResult::Failed;
  };
  if (!ForceDirectories(folder)) return failed("The folder " + folder + " cannot be created");
  // Every member of the root's group takes the lock in turn, so it is made
  // writable by the group.
  const int fd = OpenFileSafely(path, O_RDWR, TFileMode{kGroupWriteFileMode}, kCreateWhenMissing);
  if (fd < 0) return failed("The lock file " + path + " cannot be opened");
  flock fl = WholeFile(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EAGAIN || error == EACCES) return TResult::HeldElsewhere;
    errno = error;
    return failed("The lock file " + path + " cannot be locked");
  }
  // Who holds it, for a program that finds it taken: the kernel does not
  // name the holder of an open-file lock to other users.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
  fd_ = fd;
  return TResult::Taken;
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
