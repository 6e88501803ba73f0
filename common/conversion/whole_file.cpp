/*
 * Reads and replaces files whole for the conversion and keeps encrypted backups of history files.
 * A write ends with a sync of the folder, so that the renamed file is still found after a crash.
 * Failures to read, write or encrypt raise EQuorlenError, while the folder sync and the removal of
 * leftovers are best effort and report nothing.
 */
#include "common/conversion/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "common/base/qv_exception.h"
#include "common/crypto/qv_encrypt.h"
#include "platform/fd_io.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// Only looked for here, to recognize leftovers; no function below gives a file this ending.
constexpr const char* kTemporarySuffix = ".qvconvert";
struct TInjectedFailure {
  std::string path;
  std::size_t bytes;
};
// Empty means that no failure is pending; WriteWholeFile clears it when it uses it.
std::optional<TInjectedFailure> injectedFailure;

// Reads errno, so it has to be called before another system call can change it.
std::string SystemMessage(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The size test comes first because the subtraction would wrap for a text shorter than the
  // ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The rename itself outlives a crash only once the folder is on disk.
void SyncFolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  // "TRN.dat" gives ".", "/TRN.dat" gives "/", and "/q/TRN.dat" gives "/q".
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened is passed over: the file is already in place by then.
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
}

}  // namespace

std::string ReadWholeText(const std::string& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) throw EQuorlenError(SystemMessage("Cannot open file", path));
  return bytes;
}

void WriteWholeFile(const std::string& path, const std::string& bytes, unsigned mode) {
  bool written;
  // Stands in for a full disk: the file is not touched, and ENOSPC supplies the message's reason.
  // The path must be spelled exactly as it was given to the test hook.
  if (injectedFailure && injectedFailure->path == path) {
    injectedFailure.reset();
    written = false;
    errno = ENOSPC;
  } else {
    written = WriteFileAtomic(path, bytes, mode);
  }
  if (!written) throw EQuorlenError(SystemMessage("Cannot write file", path));
  SyncFolderOf(path);
}

std::string EncryptedName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto point = path.find_last_of('.');
  // A point inside a folder name is no extension: "/a.b/TRN" becomes "/a.b/TRN.enc_". The new
  // ending also keeps backups out of a "*.dat" search, since "_dat" does not match ".dat".
  if (point == std::string::npos || (slash != std::string::npos && point < slash)) return path + ".enc_";
  return path.substr(0, point) + ".enc_" + path.substr(point + 1);
}

void WriteEncryptedBackup(const std::string& folder, const std::string& file, const TQVEncrypt& cipher) {
  // The folder is the root's (any member converts); the backup its writer's.
  constexpr unsigned kBackupFolderMode = kRootFolderMode;
  if (!ForceDirectories(folder, kBackupFolderMode)) throw EQuorlenError("Cannot create folder " + folder);
  ::chmod(folder.c_str(), kBackupFolderMode);
  const auto slash = file.find_last_of('/');
  // Only the file's own name is carried over, so files of the same name from different folders
  // share one backup name.
  const std::string target = EncryptedName(JoinPath(folder, slash == std::string::npos ? file : file.substr(slash + 1)));
  if (!cipher.EncryptFile(file, target, false)) {
    throw EQuorlenError(SystemMessage("Cannot write the encrypted backup", target));
  }
  // Written with the history file's bits; encrypted already, it is its writer's from now on.
  ::chmod(target.c_str(), kEncryptedBackupMode);
  // Done before returning, so a caller that then deletes the history file does not depend on a
  // rename still held in memory.
  SyncFolderOf(target);
}

void RemoveInterruptedRewrites(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    // Copied because the next readdir may overwrite the entry.
    const std::string name = entry->d_name;
    // Names of this system's older releases too.
    if (IsInterruptedWriteName(name) || (name.size() > 1 && name[0] == '.' && EndsWith(name, kTemporarySuffix))) {
      ::unlink(JoinPath(folder, name).c_str());
    }
  }
  ::closedir(dir);
}

// Holds one failure at a time; a second call replaces a pending one.
void FailWholeWriteForTesting(const std::string& path, std::size_t bytesWritten) {
  injectedFailure = TInjectedFailure{path, bytesWritten};
}

}  // namespace quorlen
