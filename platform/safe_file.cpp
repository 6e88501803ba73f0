#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/fd_io.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// errno values of our own refusals, told apart by SafeOpenReason.
constexpr int kNotRegular = EMEDIUMTYPE;
constexpr int kForeignOwner = EPERM;

int FailWith(int fd, int error) {
  if (fd >= 0) ::close(fd);
  errno = error;
  return -1;
}

// Gives the new file exactly the asked owner, group and bits; chown first,
// since it clears set-id bits.
bool ApplyMode(int fd, const TFileMode& mode) {
  if ((mode.owner != static_cast<uid_t>(-1) || mode.group != static_cast<gid_t>(-1)) &&
      ::fchown(fd, mode.owner, mode.group) != 0) {
    return false;
  }
  return ::fchmod(fd, mode.mode) == 0;
}

bool OwnedAsExpected(const struct stat& st, const TFileMode& mode) {
  return st.st_uid == ::geteuid() || st.st_uid == 0 || (mode.owner != static_cast<uid_t>(-1) && st.st_uid == mode.owner);
}

constexpr std::size_t kRandomBytes = 12;
constexpr const char* kTemporaryEnd = ".tmp";

// A name in the same folder that another user cannot foresee, so cannot
// prepare anything under it. It begins with "." and ends in ".tmp", so no
// request or history mask takes it for a file of the system.
bool TemporaryName(const std::string& path, std::string& temp) {
  unsigned char random[kRandomBytes];
  std::size_t got = 0;
  while (got < sizeof random) {
    const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  const auto slash = path.find_last_of('/');
  temp = slash == std::string::npos ? "." + path : path.substr(0, slash + 1) + "." + path.substr(slash + 1);
  temp += '.';
  for (unsigned char b : random) {
    temp += kHex[b >> 4];
    temp += kHex[b & 15];
  }
  temp += kTemporaryEnd;
  return true;
}

}  // namespace

int CreateFileExclusive(const std::string& path, const TFileMode& mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode.mode & 0700);
  if (fd < 0) return -1;
  if (!ApplyMode(fd, mode)) {
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = error;
    return -1;
  }
  return fd;
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes, unsigned mode) {
  return WriteFileAtomic(path, bytes, TFileMode{mode});
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes, const TFileMode& mode) {
  const auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !ForceDirectories(path.substr(0, slash))) return false;
  std::string temp;
  int fd = -1;
  // A taken name is only ever someone else's doing; a few fresh tries suffice.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    if (!TemporaryName(path, temp)) return false;
    fd = CreateFileExclusive(temp, mode);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  int error = 0;
  if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    errno = error;
    return false;
  }
  return true;
}

int OpenFileSafely(const std::string& path, int flags, const TFileMode& mode, unsigned rules) {
  const bool create = (rules & kCreateWhenMissing) != 0;
  const int access = flags & ~(O_CREAT | O_EXCL | O_TRUNC);
  for (int attempt = 0; attempt < 4; ++attempt) {
    int fd = ::open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
      fd = CreateFileExclusive(path, mode);
      // Someone made the file between the two opens: take what is there now.
      if (fd < 0 && errno == EEXIST) continue;
      if (fd >= 0 && (access & O_ACCMODE) != O_WRONLY) {
        // Created for writing only; reopened as asked now that it is ours.
        ::close(fd);
        continue;
      }
      if (fd >= 0 && (access & O_APPEND) != 0) ::fcntl(fd, F_SETFL, O_APPEND);
    }
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return FailWith(fd, errno);
    if (!S_ISREG(st.st_mode)) return FailWith(fd, kNotRegular);
    if ((rules & kAnyOwner) == 0 && !OwnedAsExpected(st, mode)) return FailWith(fd, kForeignOwner);
    ::fcntl(fd, F_SETFL, access & O_APPEND);
    if ((flags & O_TRUNC) != 0 && ::ftruncate(fd, 0) != 0) return FailWith(fd, errno);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

int OpenForAppend(const std::string& path, unsigned mode) {
  return OpenFileSafely(path, O_WRONLY | O_APPEND, TFileMode{mode}, kCreateWhenMissing);
}

bool IsInterruptedWriteName(const std::string& name) {
  const std::size_t tail = 1 + 2 * kRandomBytes + std::strlen(kTemporaryEnd);
  if (name.size() < 2 + tail || name[0] != '.' || !name.ends_with(kTemporaryEnd)) return false;
  const std::size_t start = name.size() - tail;
  if (name[start] != '.') return false;
  for (std::size_t i = start + 1; i < start + 1 + 2 * kRandomBytes; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

std::string SafeOpenReason(int error) {
  if (error == ELOOP) return "it is a link, which is not followed";
  if (error == kNotRegular) return "it is not a regular file";
  if (error == kForeignOwner) return "it belongs to another user";
  return std::strerror(error);
}

}  // namespace quorlen
