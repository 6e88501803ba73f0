#include "platform/safe_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/fd_io.h"
#include "platform/root_modes.h"
#include "platform/system_root.h"
#include "platform/temporary_file.h"

namespace quorlen {

namespace {

// errno values of our own refusals, told apart by SafeOpenReason.
constexpr int kNotRegular = EMEDIUMTYPE;
// Not EPERM: the system's own EPERM (an immutable or append-only file or
// folder) must not read as someone else's file.
constexpr int kForeignOwner = ENOTUNIQ;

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

// `access`: O_WRONLY or O_RDWR.
int OpenNewFile(const std::string& path, unsigned bits, int access = O_WRONLY) {
  return ::open(path.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits);
}

// The new file at `fd` given exactly `mode`; when it cannot be, it is removed
// again (-1, errno kept).
int WithMode(int fd, const std::string& path, const TFileMode& mode) {
  if (ApplyMode(fd, mode)) return fd;
  const int error = errno;
  ::close(fd);
  ::unlink(path.c_str());
  errno = error;
  return -1;
}

}  // namespace

int CreateFileExclusive(const std::string& path, const TFileMode& mode) {
  const int fd = OpenNewFile(path, mode.mode & 0700);
  return fd < 0 ? -1 : WithMode(fd, path, mode);
}

namespace {

// The umask read once from /proc (kUmaskUnread: not yet; kUmaskUnknown: it
// cannot be), then kept by ChangeProcessUmask. A create trusts it only when
// no change was under way or made between its look and its open: `changing`
// counts the changes under way, `changes` those made.
constexpr int kUmaskUnread = -1;
constexpr int kUmaskUnknown = -2;
std::atomic<int> g_umask{kUmaskUnread};
std::atomic<unsigned> g_umaskChanging{0};
std::atomic<unsigned> g_umaskChanges{0};

int ReadUmask() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kUmaskUnknown;
  // Its second line; what follows is not needed.
  char text[1024];
  std::size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, text + got, sizeof text - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    if (got == sizeof text) break;
  }
  ::close(fd);
  mode_t umask = 0;
  return ParseStatusUmask(std::string_view(text, got), umask) ? static_cast<int>(umask) : kUmaskUnknown;
}

// A child made by fork may set its own umask before it creates anything.
void ForgetUmaskInChild() { g_umask.store(kUmaskUnread); }

struct TUmaskLook {
  int umask = kUmaskUnknown;
  unsigned changes = 0;
  bool changing = false;
  // Whether the umask looked at was the process's all along since.
  bool StillSo() const { return !changing && g_umaskChanging.load() == 0 && g_umaskChanges.load() == changes; }
};

TUmaskLook LookAtUmask() {
  if (g_umask.load() == kUmaskUnread) {
    static const bool forgottenInChild = ::pthread_atfork(nullptr, nullptr, ForgetUmaskInChild) == 0;
    int unread = kUmaskUnread;
    // A change made meanwhile has stored the newer value: that one stays.
    g_umask.compare_exchange_strong(unread, forgottenInChild ? ReadUmask() : kUmaskUnknown);
  }
  TUmaskLook look;
  look.changes = g_umaskChanges.load();
  look.changing = g_umaskChanging.load() != 0;
  look.umask = g_umask.load();
  return look;
}

}  // namespace

bool ParseStatusUmask(std::string_view status, mode_t& umask) {
  constexpr std::string_view kLine = "\nUmask:";
  std::size_t at = 0;
  if (status.starts_with(kLine.substr(1))) {
    at = kLine.size() - 1;
  } else if ((at = status.find(kLine)) != std::string_view::npos) {
    at += kLine.size();
  } else {
    return false;
  }
  while (at < status.size() && (status[at] == '\t' || status[at] == ' ')) ++at;
  unsigned value = 0;
  std::size_t digits = 0;
  for (; at < status.size() && status[at] >= '0' && status[at] <= '7'; ++at) {
    if (++digits > 4) return false;  // the kernel writes four ("0022")
    value = value * 8 + static_cast<unsigned>(status[at] - '0');
  }
  // Ended as the kernel ends it: a text cut within the number is no umask.
  if (digits == 0 || value > 0777 || at == status.size() || status[at] != '\n') return false;
  umask = static_cast<mode_t>(value);
  return true;
}

mode_t ChangeProcessUmask(mode_t mask) {
  g_umaskChanging.fetch_add(1);
  const mode_t previous = ::umask(mask);
  g_umask.store(static_cast<int>(mask & 0777));
  g_umaskChanges.fetch_add(1);
  g_umaskChanging.fetch_sub(1);
  return previous;
}

int CreateFileExclusiveInUmask(const std::string& path, const TFileMode& mode) {
  const bool ownerKept = mode.owner == static_cast<uid_t>(-1) && mode.group == static_cast<gid_t>(-1);
  const TUmaskLook look = LookAtUmask();
  const bool umaskLeavesAll = look.umask >= 0 && (mode.mode & static_cast<unsigned>(look.umask)) == 0;
  if (!ownerKept || !umaskLeavesAll || (mode.mode & ~0777u) != 0) return CreateFileExclusive(path, mode);
  const int fd = OpenNewFile(path, mode.mode);
  if (fd < 0 || look.StillSo()) return fd;
  // The umask was changed meanwhile and may have taken bits away.
  return WithMode(fd, path, mode);
}

int CreateTemporaryBeside(const std::string& path, const TFileMode& mode, std::string& temporary) {
  int fd = -1;
  // A taken name is only ever someone else's doing; a few fresh tries suffice.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    if (!TemporaryName(path, temporary)) return -1;
    fd = CreateFileExclusive(temporary, mode);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  return fd;
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes, unsigned mode) {
  return WriteFileAtomic(path, bytes, TFileMode{mode});
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes, const TFileMode& mode) {
  const auto slash = path.find_last_of('/');
  // Only a missing folder is made here: an existing one may be private (a
  // backup, a download), and its preparer, not a writer into it, says its mode.
  if (slash != std::string::npos && slash > 0 && !DirectoryExists(path.substr(0, slash)) &&
      !ForceDirectories(path.substr(0, slash))) {
    return false;
  }
  std::string temp;
  const int fd = CreateTemporaryBeside(path, mode, temp);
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

int OpenFileSafely(const std::string& path, int flags, const TFileMode& mode, unsigned rules, struct stat* opened) {
  const bool create = (rules & kCreateWhenMissing) != 0;
  const int access = flags & ~(O_CREAT | O_EXCL | O_TRUNC);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int wait = (rules & kFifoToo) != 0 ? 0 : O_NONBLOCK;
    int fd = ::open(path.c_str(), access | O_NOFOLLOW | wait | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
      // Made for reading too where that is asked: reopened by its name, it
      // could be another file by then (moved aside meanwhile).
      const int made = OpenNewFile(path, mode.mode & 0700, (access & O_ACCMODE) == O_RDWR ? O_RDWR : O_WRONLY);
      fd = made < 0 ? -1 : WithMode(made, path, mode);
      // Someone made the file between the two opens: take what is there now.
      if (fd < 0 && errno == EEXIST) continue;
      if (fd >= 0 && (access & O_ACCMODE) == O_RDONLY) {
        // Created for writing; reopened as asked now that it is ours.
        ::close(fd);
        continue;
      }
      if (fd >= 0 && (access & O_APPEND) != 0) ::fcntl(fd, F_SETFL, O_APPEND);
    }
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return FailWith(fd, errno);
    const bool fifo = S_ISFIFO(st.st_mode) && (rules & kFifoToo) != 0;
    if (!S_ISREG(st.st_mode) && !fifo) return FailWith(fd, kNotRegular);
    if ((rules & kAnyOwner) == 0) {
      if (!IsInstallationFile(st, mode.owner, mode.mode)) return FailWith(fd, kForeignOwner);
      BringToModel(fd, st, path, mode.mode);
    }
    // O_NONBLOCK only kept the open from waiting on a FIFO: a regular file
    // ignores it, and a FIFO that may be waited on was opened without it.
    if ((flags & O_TRUNC) != 0) {
      if (::ftruncate(fd, 0) != 0) return FailWith(fd, errno);
      st.st_size = 0;
    }
    if (opened != nullptr) *opened = st;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

int OpenForAppend(const std::string& path, unsigned mode) {
  return OpenFileSafely(path, O_WRONLY | O_APPEND, TFileMode{mode}, kCreateWhenMissing);
}

TFileMode SettingsFileMode() {
  TFileMode mode{0640};
  struct stat root {};
  if (::stat(QuorlenRoot().c_str(), &root) != 0 || root.st_gid == ::getegid()) return mode;
  bool member = ::geteuid() == 0;
  const int count = ::getgroups(0, nullptr);
  if (!member && count > 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    member = got > 0 && std::find(groups.begin(), groups.begin() + got, root.st_gid) != groups.begin() + got;
  }
  if (member) mode.group = root.st_gid;
  return mode;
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

bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes, std::string& problem) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    problem = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > maxBytes) {
    problem = !S_ISREG(st.st_mode) ? SafeOpenReason(kNotRegular)
                                   : "it is larger than " + std::to_string(maxBytes) + " bytes";
    ::close(fd);
    return false;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > maxBytes) {
      problem = "it is larger than " + std::to_string(maxBytes) + " bytes";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

std::string SafeOpenReason(int error) {
  if (error == ELOOP) return "it is a link, which is not followed";
  if (error == kNotRegular) return "it is not a regular file";
  if (error == kForeignOwner) return "it belongs to another user";
  if (error == EPERM) return "the file system does not allow it (the file or its folder is immutable or append-only)";
  return std::strerror(error);
}

bool ReadFileSafely(const std::string& path, const TFileMode& mode, unsigned rules, std::size_t longest,
                    std::string& bytes) {
  const int fd = OpenFileSafely(path, O_RDONLY, mode, rules);
  if (fd < 0) return false;
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return n == 0;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > longest) {
      ::close(fd);
      errno = EFBIG;
      return false;
    }
  }
}

}  // namespace quorlen
