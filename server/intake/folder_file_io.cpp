#include "server/intake/folder_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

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
  const int fd = OpenFileSafely(path, flags & ~O_CREAT, TFileMode{kGroupWriteFileMode}, rules, &st);
  if (fd < 0) Raise(what, path, errno);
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

// Writes `content` over the file from its first byte and cuts it to that
// length; false with errno.
bool WriteOver(int fd, const std::string& content) {
  return WriteAllAt(fd, content.data(), content.size(), 0) && ::ftruncate(fd, static_cast<off_t>(content.size())) == 0;
}

void WriteCutAndSync(int fd, const std::string& content, const std::string& path) {
  if (!WriteOver(fd, content) || ::fsync(fd) != 0) CloseAndRaise(fd, "Cannot overwrite", path);
  ::close(fd);
}

// The whole content of the open file, which held `expected` bytes when it
// was opened. A regular file gives fewer bytes than asked only at its end, so
// one read with room for a byte more takes a file that is as it was opened;
// one that grew meanwhile is read on to its end, or to one byte past `limit`.
bool ReadToEnd(int fd, std::size_t expected, std::size_t limit, std::string& bytes) {
  // At most one byte past the limit is ever held.
  const std::size_t most = limit < SIZE_MAX ? limit + 1 : limit;
  bytes.resize(std::min(expected + 1, most));
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (got >= most) break;
      bytes.resize(std::min(got + 65536, most));
    }
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (got == expected && got < bytes.size()) break;
  }
  bytes.resize(got);
  return true;
}

const char kTooLarge[] = " is larger than a request file can be (";

[[noreturn]] void RaiseTooLarge(int fd, const std::string& path, std::size_t limit) {
  ::close(fd);
  throw EQuorlenError("Cannot read " + path + kTooLarge + std::to_string(limit) + " bytes)");
}

// Reads the opened file whole; keeps it open in `keptOpen` when given. A
// file of more than `limit` bytes raises, read no further than one byte past.
void ReadOpened(int fd, const struct stat& st, const std::string& path, std::string& bytes, TFileIdentity* identity,
                int* keptOpen, std::size_t limit = static_cast<std::size_t>(-1)) {
  if (static_cast<std::uint64_t>(st.st_size) > limit) {
    bytes = std::string();
    RaiseTooLarge(fd, path, limit);
  }
  bool read = false;
  try {
    read = ReadToEnd(fd, static_cast<std::size_t>(st.st_size), limit, bytes);
  } catch (...) {
    // No room for what its size says (a sparse file of a terabyte): the
    // descriptor must not stay open with each pass that meets it.
    ::close(fd);
    throw;
  }
  if (!read) CloseAndRaise(fd, "Cannot read", path);
  if (bytes.size() > limit) {
    bytes = std::string();
    RaiseTooLarge(fd, path, limit);
  }
  if (keptOpen != nullptr) {
    *keptOpen = fd;
  } else {
    ::close(fd);
  }
  if (identity != nullptr) *identity = {st.st_dev, st.st_ino, true};
}

}  // namespace

void ReadFolderFile(const std::string& path, std::string& bytes, TFileIdentity* identity, int* keptOpen) {
  struct stat st;
  const int fd = OpenRegular(path, O_RDONLY, "Cannot read", st);
  ReadOpened(fd, st, path, bytes, identity, keptOpen);
}

void ReadRequestFile(const std::string& path, std::string& bytes, TFileIdentity* identity, int* keptOpen,
                     std::size_t limit) {
  struct stat st;
  const int fd = OpenRegular(path, O_RDONLY, "Cannot read", st);
  ReadOpened(fd, st, path, bytes, identity, keptOpen, limit);
}

void ReadFolderFileToRewrite(const std::string& path, std::string& bytes, TFileIdentity& identity, int& keptOpen,
                             bool& writable, struct timespec* written) {
  struct stat st;
  int fd = OpenFileSafely(path, O_RDWR, TFileMode{kGroupWriteFileMode}, kAnyOwner, &st);
  writable = fd >= 0;
  // One this process may read but not write (its writer's umask, a folder
  // of another disk) is opened as ReadFolderFile opens it; a link, or
  // nothing under the name, is refused alike either way.
  if (fd < 0 && errno != ENOENT && errno != ELOOP) fd = OpenFileSafely(path, O_RDONLY, TFileMode{}, kAnyOwner, &st);
  if (fd < 0) Raise("Cannot read", path, errno);
  if (written != nullptr) *written = st.st_mtim;
  ReadOpened(fd, st, path, bytes, &identity, &keptOpen, kLargestRequestFile);
}

void OverwriteOpenFolderFile(int fd, const std::string& path, const std::string& content, struct stat* written) {
  if (!WriteAllAt(fd, content.data(), content.size(), 0)) Raise("Cannot overwrite", path, errno);
  // Written over a file no longer than the content (the request it held is
  // shorter than what replaces it), there is nothing to cut: the status that
  // says so is the one the caller asks for. Whatever a writer appended before
  // this look shows as a longer file and is cut as ever.
  struct stat st;
  if (::fstat(fd, &st) != 0) Raise("Cannot overwrite", path, errno);
  if (st.st_size > static_cast<off_t>(content.size())) {
    if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0) Raise("Cannot overwrite", path, errno);
    if (written != nullptr && ::fstat(fd, &st) != 0) Raise("Cannot overwrite", path, errno);
  }
  if (written != nullptr) *written = st;
}

void FillFolderFile(const std::string& path, char fill, const TFileIdentity& identity) {
  struct stat st;
  const int fd = OpenIdentified(path, identity, st);
  WriteCutAndSync(fd, std::string(static_cast<std::size_t>(st.st_size), fill), path);
}

int CreateFolderFile(const std::string& path, unsigned mode) {
  // A link or anything else under the name is never written through; an
  // old file is deleted first only when there is one.
  // Made once a request: its mode comes with the create wherever the umask allows.
  int fd = CreateFileExclusiveInUmask(path, TFileMode{mode});
  if (fd < 0 && errno == EEXIST) {
    DeleteFolderFile(path);
    fd = CreateFileExclusiveInUmask(path, TFileMode{mode});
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

int OpenFolderFileToAppend(const std::string& path, struct stat& st) {
  return OpenRegular(path, O_WRONLY | O_APPEND | O_CREAT, "Cannot append to", st);
}

void AppendFolderLine(const std::string& path, const std::string& line) {
  struct stat st;
  const int fd = OpenFolderFileToAppend(path, st);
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
