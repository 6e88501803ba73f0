#include "server/intake/request_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/qv_exception.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

[[noreturn]] void RaiseSystemError(const std::string& what, const std::string& path) {
  throw EQuorlenError(what + " " + path + ": " + std::strerror(errno));
}

// The existing spelling of a file whatever the case of its name.
std::string Existing(const std::string& path) { return MapPath(path); }

}  // namespace

bool TRequestFile::Load(TRequest&) { return false; }
void TRequestFile::AddTransactionResultToAnswerFile(TQVTran&) {}
bool TRequestFile::Finish(TRequest&) { return false; }
int TRequestFile::Count() { return 0; }
bool TRequestFile::GetTran(int, TQVTran&) { return false; }
std::string TRequestFile::DebugTestTransaction(int) { return {}; }

void TRequestFile::SetFileName(const std::string& path) {
  const auto separator = path.find_last_of("/\\");
  folder_ = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
  const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) baseName_ = name.substr(0, dot);
}

std::string TRequestFile::SiblingPath(const std::string& extension) const {
  // The folder as it exists; the file under its own canonical spelling.
  if (folder_.empty()) return baseName_ + extension;
  return JoinPath(MapPath(folder_), baseName_ + extension);
}

bool TRequestFile::DeleteIfPresent(const std::string& path) {
  const std::string existing = Existing(path);
  if (::unlink(existing.c_str()) == 0 || errno == ENOENT) return true;
  RaiseSystemError("Cannot delete", existing);
}

bool TRequestFile::RenameToHold(const std::string& requestPath, const std::string& holdPath) const {
  DeleteIfPresent(holdPath);
  return std::rename(MapPath(requestPath).c_str(), holdPath.c_str()) == 0;
}

void TRequestFile::WriteWhole(const std::string& path, const std::string& bytes) {
  DeleteIfPresent(path);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) RaiseSystemError("Cannot create", path);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      errno = saved;
      RaiseSystemError("Cannot write", path);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) RaiseSystemError("Cannot write", path);
}

void TRequestFile::OverwriteInPlace(const std::string& path, const std::string& content) {
  // Written over the old bytes, not as a new file, so that the blocks that
  // held the request are the ones overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) RaiseSystemError("Cannot open", path);
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      errno = saved;
      RaiseSystemError("Cannot overwrite", path);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0 || ::fsync(fd) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    RaiseSystemError("Cannot overwrite", path);
  }
  ::close(fd);
}

bool TRequestFile::RenameIntoPlace(const std::string& temporaryPath, const std::string& answerPath) {
  DeleteIfPresent(answerPath);
  return std::rename(temporaryPath.c_str(), answerPath.c_str()) == 0;
}

}  // namespace quorlen
