#include "server/intake/folder_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/base/qv_exception.h"
#include "platform/fd_io.h"
#include "platform/safe_file.h"

namespace quorlen {

namespace {

[[noreturn]] void Raise(const std::string& what, const std::string& path, int error) {
  throw EQuorlenError(what + " " + path + ": " + SafeOpenReason(error));
}

// Closes the descriptor, keeping errno for the message.
[[noreturn]] void CloseAndRaise(int fd, const std::string& what, const std::string& path) {
  const int error = errno;
  ::close(fd);
  Raise(what, path, error);
}

// An open regular file, never through a link and never waiting on a FIFO;
// a request is whoever dropped it into the folder, while a file this server
// adds lines to is the installation's, created when missing as the group's to
// append to as well.
int OpenRegular(const std::string& path, int flags, const std::string& what, struct stat& st) {
  const unsigned rules = (flags & O_CREAT) != 0 ? kCreateWhenMissing : kAnyOwner;
  const int fd = OpenFileSafely(path, flags & ~O_CREAT, TFileMode{kGroupWriteFileMode}, rules);
  if (fd < 0) Raise(what, path, errno);
  if (::fstat(fd, &st) != 0) CloseAndRaise(fd, what, path);
  return fd;
}

// The identified file, open for writing.
int OpenIdentified(const std::string& path, const TFileIdentity& identity, struct stat& st) {
  if (!identity.known) throw EQuorlenError("Cannot overwrite " + path + ": it was never read");
  const int fd = OpenRegular(path, O_WRONLY, "Cannot overwrite", st);
  if (st.st_dev != identity.device || st.st_ino != identity.inode) {
    ::close(fd);
    throw EQuorlenError("Cannot overwrite " + path + ": it is no longer the file that was taken");
  }
  return fd;
}

void WriteCutAndSync(int fd, const std::string& content, const std::string& path) {
  if (!WriteAll(fd, content) || ::ftruncate(fd, static_cast<off_t>(content.size())) != 0 || ::fsync(fd) != 0) {
    CloseAndRaise(fd, "Cannot overwrite", path);
  }
  ::close(fd);
}

}  // namespace

void ReadFolderFile(const std::string& path, std::string& bytes, TFileIdentity* identity, int* keptOpen) {
  struct stat st;
  const int fd = OpenRegular(path, O_RDONLY, "Cannot read", st);
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) CloseAndRaise(fd, "Cannot read", path);
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (keptOpen != nullptr) {
    *keptOpen = fd;
  } else {
    ::close(fd);
  }
  if (identity != nullptr) *identity = {st.st_dev, st.st_ino, true};
}

void OverwriteFolderFile(const std::string& path, const std::string& content, const TFileIdentity& identity) {
  struct stat st;
  WriteCutAndSync(OpenIdentified(path, identity, st), content, path);
}

int OverwriteFolderFileUnsynced(const std::string& path, const std::string& content, const TFileIdentity& identity) {
  struct stat st;
  const int fd = OpenIdentified(path, identity, st);
  if (!WriteAll(fd, content) || ::ftruncate(fd, static_cast<off_t>(content.size())) != 0) {
    CloseAndRaise(fd, "Cannot overwrite", path);
  }
  return fd;
}

void FillFolderFile(const std::string& path, char fill, const TFileIdentity& identity) {
  struct stat st;
  const int fd = OpenIdentified(path, identity, st);
  WriteCutAndSync(fd, std::string(static_cast<std::size_t>(st.st_size), fill), path);
}

int CreateFolderFile(const std::string& path, unsigned mode) {
  // A link or anything else under the name is never written through; an
  // old file is deleted first only when there is one.
  int fd = CreateFileExclusive(path, TFileMode{mode});
  if (fd < 0 && errno == EEXIST) {
    DeleteFolderFile(path);
    fd = CreateFileExclusive(path, TFileMode{mode});
  }
  if (fd < 0) Raise("Cannot create", path, errno);
  return fd;
}

void WriteFolderFile(const std::string& path, const std::string& bytes, unsigned mode) {
  const int fd = WriteFolderFileUnsynced(path, bytes, mode);
  if (::fsync(fd) != 0) CloseAndRaise(fd, "Cannot write", path);
  if (::close(fd) != 0) Raise("Cannot write", path, errno);
}

int WriteFolderFileUnsynced(const std::string& path, const std::string& bytes, unsigned mode) {
  const int fd = CreateFolderFile(path, mode);
  if (!WriteAll(fd, bytes)) CloseAndRaise(fd, "Cannot write", path);
  return fd;
}

void AppendFolderLine(const std::string& path, const std::string& line) {
  struct stat st;
  const int fd = OpenRegular(path, O_WRONLY | O_APPEND | O_CREAT, "Cannot append to", st);
  if (!WriteAll(fd, line + "\r\n")) CloseAndRaise(fd, "Cannot append to", path);
  ::close(fd);
}

bool IsSameFolderFile(const std::string& path, const TFileIdentity& identity) {
  struct stat st;
  return identity.known && ::lstat(path.c_str(), &st) == 0 && st.st_dev == identity.device &&
         st.st_ino == identity.inode;
}

void DeleteIdentifiedFolderFile(const std::string& path, const TFileIdentity& identity) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    Raise("Cannot delete", path, errno);
  }
  if (S_ISLNK(st.st_mode)) Raise("Cannot delete", path, ELOOP);
  if (!identity.known || st.st_dev != identity.device || st.st_ino != identity.inode) {
    throw EQuorlenError("Cannot delete " + path + ": it is no longer the file that was taken");
  }
  DeleteFolderFile(path);
}

void DeleteFolderFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) Raise("Cannot delete", path, errno);
}

}  // namespace quorlen
