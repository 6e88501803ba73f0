#pragma once
// The key the service holds, kept as it travels: encrypted under the default
// key. The file is readable by its owner only and replaced whole, so a crash
// during a store leaves either the old key or the new one.
#include <mutex>
#include <string>

namespace quorlen {

class TKeyStore {
 public:
  explicit TKeyStore(std::string path) : path_(std::move(path)) {}

  // $QUORLEN_ROOT/etc/keyservice.key
  static std::string DefaultPath();
  const std::string& Path() const { return path_; }

  // A missing or empty file means no key. False when the file exists but
  // cannot be read: the service must not then claim to hold no key, or every
  // program would fall back to the default key.
  [[nodiscard]] bool Load(std::string& error);
  // The encrypted key, "" when none is held.
  std::string Get() const;
  // What keeps the service from writing its key file (its folder is made
  // when missing), in words with the user it runs as, or "". A service that
  // could not keep a new key would lose it at its next start.
  std::string WriteProblem() const;
  // Writes the file first; the key in memory changes only when that worked.
  [[nodiscard]] bool Set(const std::string& encryptedKey);

 private:
  std::string path_;
  mutable std::mutex mutex_;
  std::string key_;
};

}  // namespace quorlen
