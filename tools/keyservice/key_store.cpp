#include "tools/keyservice/key_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/crypto/encryption_key.h"
#include "platform/access_check.h"
#include "platform/system_root.h"

namespace quorlen {

std::string TKeyStore::DefaultPath() {
  return JoinPath(JoinPath(QuorlenRoot(), "etc"), "keyservice.key");
}

bool TKeyStore::Load(std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  key_.clear();
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0 && errno == ENOENT) return true;
  // Anything else at the key's place (a folder, a file that cannot be
  // looked at) is a key the service cannot read, not a missing key.
  std::string bytes;
  if (!ReadWholeFile(path_, bytes)) {
    error = "cannot read " + path_ + ": " + std::strerror(errno);
    return false;
  }
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  key_ = bytes;
  return true;
}

std::string TKeyStore::WriteProblem() const {
  const std::size_t slash = path_.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash);
  (void)ForceDirectories(folder);
  std::string problem = AccessProblemText("The key file's folder", folder, true, KeyServiceProgramName);
  if (problem.empty() && FileExists(path_))
    problem = AccessProblemText("The key file", path_, false, KeyServiceProgramName);
  return problem;
}

std::string TKeyStore::Get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return key_;
}

bool TKeyStore::Set(const std::string& encryptedKey) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!WriteFileAtomic(path_, encryptedKey + "\n", 0600)) return false;
  key_ = encryptedKey;
  return true;
}

}  // namespace quorlen
