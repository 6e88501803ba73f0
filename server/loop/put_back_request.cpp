#include "server/loop/put_back_request.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

#include "common/base/qv_exception.h"
#include "common/system/transact_log.h"
#include "platform/fd_io.h"
#include "platform/root_modes.h"
#include "platform/system_root.h"
#include "platform/test_stop_point.h"
#include "server/intake/folder_file_io.h"
#include "server/intake/held_request_cipher.h"

namespace quorlen {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// ".<request's name>.<n>.back" beside the request.
std::string BackPath(const std::string& requestPath) {
  const std::size_t slash = requestPath.find_last_of('/');
  std::random_device random;
  return requestPath.substr(0, slash + 1) + "." + requestPath.substr(slash + 1) + "." + std::to_string(random()) +
         kPutBackSuffix;
}

// A file of the server's own, regular, whose status is `st`.
bool OwnRegularFile(const std::string& path, struct stat& st) {
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// The request in clear is written over where it lies before it is deleted.
void WriteOverAndDelete(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    throw EQuorlenError("Cannot delete " + path + ": " + std::strerror(errno));
  }
  const TFileIdentity identity{st.st_dev, st.st_ino, true};
  if (S_ISREG(st.st_mode)) FillFolderFile(path, '\0', identity);
  DeleteIdentifiedFolderFile(path, identity);
}

// The request written whole and synced under its hidden name, the server's
// alone, with the modification time its client gave it (`writtenAt`, 0:
// none known): its point of sale waits from then, and the queue takes it in
// that order, before requests written after it.
void WriteBack(const std::string& back, const std::string& clear, std::int64_t writtenAt) {
  const int fd = CreateFolderFile(back, kOwnerOnlyFileMode);
  TestStopPoint(kPutBackMade);
  const timespec times[2] = {{0, UTIME_OMIT}, {writtenAt / kNanosecondsPerSecond, writtenAt % kNanosecondsPerSecond}};
  const bool written = WriteAll(fd, clear) && (writtenAt <= 0 || ::futimens(fd, times) == 0) && ::fsync(fd) == 0;
  const int error = errno;
  if (::close(fd) == 0 && written) return;
  WriteOverAndDelete(back);
  throw EQuorlenError("Cannot write " + back + ": " + std::strerror(error));
}

// Whether the request of the name is this very one, put back by a run that
// stopped before its hold went: the server's own file, holding just it.
bool PutBackAlready(const std::string& requestPath, const std::string& clear) {
  struct stat st;
  if (!OwnRegularFile(requestPath, st) || static_cast<std::size_t>(st.st_size) != clear.size()) return false;
  std::string content;
  ReadRequestFile(requestPath, content);
  return content == clear;
}

}  // namespace

bool PutBackAsRequest(const THeldRequest& held) {
  try {
    std::string content;
    ReadRequestFile(held.holdPath, content, nullptr, nullptr, kLargestHoldFile);
    std::string clear;
    bool noKey = false;
    if (!DecryptRequestContent(content, clear, &noKey)) {
      // Without the key a hold kept encrypted cannot be told from one in
      // clear: put back, it would be read as another request.
      if (noKey) return false;
      // Taken and not yet kept encrypted: it is still as its client wrote it.
      return !IsBlankRequestText(content) &&
             ::renameat2(AT_FDCWD, held.holdPath.c_str(), AT_FDCWD, held.requestPath.c_str(), RENAME_NOREPLACE) == 0;
    }
    if (IsBlankRequestText(clear)) return false;
    const std::string back = BackPath(held.requestPath);
    WriteBack(back, clear, held.writtenAt);
    TestStopPoint(kPutBackWritten);
    if (::renameat2(AT_FDCWD, back.c_str(), AT_FDCWD, held.requestPath.c_str(), RENAME_NOREPLACE) != 0) {
      const int error = errno;
      WriteOverAndDelete(back);
      if (error != EEXIST || !PutBackAlready(held.requestPath, clear)) return false;
      TransactLog(false, 0, "Request file " + held.requestPath +
                                " was put back by the last run, which stopped before its hold file went");
    }
    TestStopPoint(kPutBackRenamed);
    DeleteIdentifiedFolderFile(held.holdPath, held.holdIdentity);
    return true;
  } catch (const std::exception& e) {
    TransactLog(true, 0, "ERROR: Request file " + held.requestPath + " cannot be taken again: " + e.what());
    return !FileExists(held.holdPath);
  }
}

}  // namespace quorlen
