#pragma once
// The key the service holds, kept as it travels: encrypted under the default
// key, in a folder only the service's user and root may write
// (<root>/keyservice), beside a check of the key the card data is stored
// under. A member of the root's group can neither delete, replace nor lock
// it; where the key file went missing or holds another key than the card
// data's, the service hands out neither no key nor that other key (the
// programs would store rows under a second key): it says the key is lost,
// and the programs decline card requests until it is restored.
#include <mutex>
#include <string>

namespace quorlen {

// The key in clear from the form it travels in (encrypted under the default
// key); false when it does not decrypt to a key.
[[nodiscard]] bool PlainKeyOf(const std::string& encrypted, std::string& plain);
// A check of a key: a fixed text encrypted under it, which only that key opens.
std::string KeyCheckUnder(const std::string& plainKey);
[[nodiscard]] bool OpensAsKeyCheck(const std::string& check, const std::string& plainKey);
// A key file's or check's bytes without the line ends an editor may leave.
std::string Unterminated(std::string bytes);

class TKeyStore {
 public:
  // `folder` holds the key file, its check and the service's lock.
  explicit TKeyStore(std::string folder);

  // <root>/keyservice
  static std::string DefaultFolder();
  // Where an older installation kept the key: <root>/etc/keyservice.key.
  static std::string LegacyPath();
  const std::string& Folder() const { return folder_; }
  const std::string& Path() const { return path_; }

  enum class TLoad {
    Loaded,
    // The folder or the key file is out of reach or not the service's.
    Failed,
    // No key, or another one, where card data is stored under a key: the
    // service holds none and says the key is lost (`error` says why).
    KeyMissing,
  };
  // A root where no key was ever set holds none: the service starts holding
  // no key. `error` says why when not loaded; when loaded, a text in it is a
  // notice worth logging (an older installation's key file not taken over).
  [[nodiscard]] TLoad Load(std::string& error);
  // The encrypted key, "" when none is held.
  std::string Get() const;
  // Keeps a new key and its check; the key in memory changes only when that
  // worked. A crash between the writes leaves a check that still admits the
  // key on disk.
  [[nodiscard]] bool Set(const std::string& encryptedKey);

 private:
  TLoad Checked(const std::string& encrypted, const std::string& checks, std::string& error);
  bool WriteChecks(const std::string& text);

  std::string folder_;
  std::string path_;
  std::string checkPath_;
  mutable std::mutex mutex_;
  std::string key_;
};

}  // namespace quorlen
