#include "common/submission/pending_request_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/base/qv_exception.h"
#include "platform/fd_io.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

[[noreturn]] void RaiseCreate(const std::string& path, int error) {
  throw EQuorlenError("Cannot create file " + path + ". " + std::strerror(error));
}

// Where the file system has no rename that refuses to replace, a hard link
// does the same: it fails on an existing name.
bool LinkInPlace(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return false;
    RaiseCreate(to, errno);
  }
  ::unlink(from.c_str());
  return true;
}

}  // namespace

TPendingRequestFile::TPendingRequestFile(const std::string& folder, const std::string& content) {
  std::string name = JoinPath(folder, ".QuorlenRequest-XXXXXX");
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) RaiseCreate(name, errno);
  hidden_ = buffer.data();
  int error = 0;
  // The server, run by any member of the root's group, wipes the request in
  // place once read.
  if (::fchmod(fd, kGroupWriteFileMode) != 0 || !WriteAll(fd, content) || ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(hidden_.c_str());
    RaiseCreate(hidden_, error);
  }
}

TPendingRequestFile::~TPendingRequestFile() {
  if (!placed_) ::unlink(hidden_.c_str());
}

bool TPendingRequestFile::PlaceAs(const std::string& path) {
  if (::renameat2(AT_FDCWD, hidden_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    placed_ = true;
    return true;
  }
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) RaiseCreate(path, errno);
  placed_ = LinkInPlace(hidden_, path);
  return placed_;
}

}  // namespace quorlen
