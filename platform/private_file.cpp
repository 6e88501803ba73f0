/*
 * Checks that a service's folder, its files and its lock file belong to the effective user or root
 * before they are used. The folder is made or closed to others first; a file in it is then read
 * whole or locked. Both file functions open the path once and judge the open descriptor with
 * fstat, so what was checked is what gets used. Neither looks at the folder around the file, so
 * that check has to come from PreparePrivateFolder.
 */
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/group_member.h"

namespace quorlen {

namespace {

constexpr unsigned kPrivateFolderMode = 0700;

// Four octal digits, special bits included: 0750 gives "0750" and a setgid 02770 gives "2770".
std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

bool OursOrRoot(uid_t owner) { return owner == ::geteuid() || owner == 0; }

// Why a file or folder of these rights is not the service's alone, or "".
std::string OwnershipProblem(const struct stat& st, mode_t othersMay) {
  if (!OursOrRoot(st.st_uid)) return "it belongs to " + UserText(st.st_uid);
  if ((st.st_mode & othersMay) != 0) return "others may use it (mode " + ModeText(st.st_mode) + ")";
  return {};
}

}  // namespace

std::string PreparePrivateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), kPrivateFolderMode) == 0) {
    // mkdir applies the umask and a setgid parent's bit: set the mode exactly.
    (void)::chmod(folder.c_str(), kPrivateFolderMode);
  } else if (errno != EEXIST) {
    return "The folder " + folder + " cannot be created: " + std::strerror(errno);
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return "The folder " + folder + " cannot be looked at: " + std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return "The folder " + folder + " is a link, which is not followed";
  if (!S_ISDIR(st.st_mode)) return "The folder " + folder + " is not a folder";
  if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != kPrivateFolderMode) {
    // An older installation, or a copy made by hand: ours, so ours to close.
    if (::chmod(folder.c_str(), kPrivateFolderMode) != 0)
      return "The folder " + folder + " cannot be closed to others: " + std::strerror(errno);
    // The copy has to follow the chmod: a folder just brought from 0775 to 0700 would otherwise
    // still be refused below for its old group write bit.
    st.st_mode = (st.st_mode & ~07777) | kPrivateFolderMode;
  }
  // Only the write bits of others count for a folder, so one of root's at 0755 passes and one at
  // 0775 does not.
  if (std::string problem = OwnershipProblem(st, S_IWGRP | S_IWOTH); !problem.empty())
    return "The folder " + folder + " is not the service's alone: " + problem;
  return {};
}

// `problem` must come in empty, since its being empty both starts the reading and decides the
// result. After Refused, `bytes` may hold part of the file.
TPrivateRead ReadPrivateFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                             std::string& problem) {
  bytes.clear();
  // Non-blocking: a FIFO put at the file's place must not hold the reader.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return TPrivateRead::Missing;
    problem = errno == ELOOP ? "it is a link, which is not followed" : std::strerror(errno);
    return TPrivateRead::Refused;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "it is not a regular file";
  } else if (std::string owner = OwnershipProblem(st, S_IRWXG | S_IRWXO); !owner.empty()) {
    problem = owner;
  } else if (static_cast<std::size_t>(st.st_size) > maxBytes) {
    problem = "it is larger than " + std::to_string(maxBytes) + " bytes";
  }
  if (problem.empty()) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        bytes.append(buffer, static_cast<std::size_t>(n));
        // Counted again because the file can grow after fstat: with a limit of 100, a file of 80
        // bytes extended to 120 meanwhile is refused here.
        if (bytes.size() > maxBytes) {
          problem = "it is larger than " + std::to_string(maxBytes) + " bytes";
          break;
        }
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        problem = std::strerror(errno);
        break;
      }
    }
  }
  ::close(fd);
  return problem.empty() ? TPrivateRead::Read : TPrivateRead::Refused;
}

// The lock goes with the open descriptor that is returned, so the caller keeps it open for as long
// as the lock is needed; closing it gives the lock up.
int LockPrivateFile(const std::string& path, bool& held, std::string& problem) {
  held = false;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    problem = "The lock file " + path + " cannot be opened: " +
              (errno == ELOOP ? std::string("it is a link, which is not followed") : std::strerror(errno));
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !OursOrRoot(st.st_uid)) {
    problem = "The lock file " + path + " is not a regular file of the service";
    ::close(fd);
    return -1;
  }
  // Start and length stay zero, which covers the file to its end however long it is, even when
  // empty.
  flock whole{};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
    held = errno == EAGAIN || errno == EACCES;
    problem = held ? "another process holds the lock " + path : "The lock file " + path + " cannot be locked: " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace quorlen
