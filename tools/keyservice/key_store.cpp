/*
 * Loads, verifies and replaces the card-data key, holding a key in memory only once a check for it
 * is on disk. Load reads the check before the key file, and what it finds goes through Checked,
 * which alone sets the key while loading. Set replaces both files in an order that keeps the key
 * on disk admitted at every step. Load, Get and Set take the mutex themselves; Checked and
 * WriteChecks rely on their caller holding it.
 */
#include "tools/keyservice/key_store.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "common/crypto/encryption_key.h"
#include "common/crypto/key_material.h"
#include "common/crypto/qv_encrypt.h"
#include "platform/private_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr std::size_t kMaxKeyFile = 16384;
// Encrypted under the key itself: whoever can decrypt it back holds that key.
constexpr const char* kCheckText = "Quorlen card-data key check";

std::string DefaultPlainKey() { return TQVEncrypt::UnscrambleHex(DefaultKeyScrambled()); }

// An empty result means the text does not decrypt to a key; Checked and Set test for it before
// writing anything.
std::string CheckOf(const std::string& encrypted) {
  std::string plain;
  return PlainKeyOf(encrypted, plain) ? KeyCheckUnder(plain) : std::string();
}

// One matching line is enough, since the check file may name two keys after an interrupted Set.
// `line` is meaningful only when this returns true.
bool CheckAdmits(const std::string& checks, const std::string& encrypted, std::string& line) {
  std::string plain;
  if (!PlainKeyOf(encrypted, plain)) return false;
  std::istringstream lines(checks);
  while (std::getline(lines, line)) {
    if (OpensAsKeyCheck(Unterminated(line), plain)) {
      line = Unterminated(line);
      return true;
    }
  }
  return false;
}

}  // namespace

std::string Unterminated(std::string bytes) {
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  return bytes;
}

bool PlainKeyOf(const std::string& encrypted, std::string& plain) {
  // A text that decrypts to nothing is refused too, so an empty key never counts as one.
  return TQVEncrypt(DefaultPlainKey()).TryDecryptString(encrypted, plain) && !plain.empty();
}

std::string KeyCheckUnder(const std::string& plainKey) { return TQVEncrypt(plainKey).EncryptString(kCheckText); }

bool OpensAsKeyCheck(const std::string& check, const std::string& plainKey) {
  std::string text;
  return TQVEncrypt(plainKey).TryDecryptString(check, text) && text == kCheckText;
}

// The paths are built from folder_, not from the moved-from parameter, so folder_ must stay
// declared before them in the class.
TKeyStore::TKeyStore(std::string folder)
    : folder_(std::move(folder)),
      path_(JoinPath(folder_, KeyServiceKeyFileName)),
      checkPath_(JoinPath(folder_, "keyservice.check")) {}

std::string TKeyStore::DefaultFolder() { return JoinPath(QuorlenRoot(), KeyServiceFolderName); }

std::string TKeyStore::LegacyPath() { return JoinPath(JoinPath(QuorlenRoot(), "etc"), "keyservice.key"); }

TKeyStore::TLoad TKeyStore::Load(std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Cleared first, so that a load that fails leaves Get returning "" and not an earlier key.
  key_.clear();
  if (error = PreparePrivateFolder(folder_); !error.empty()) return TLoad::Failed;
  std::string checks;
  std::string problem;
  if (ReadPrivateFile(checkPath_, kMaxKeyFile, checks, problem) == TPrivateRead::Refused) {
    error = "The key check " + checkPath_ + " is refused: " + problem;
    return TLoad::Failed;
  }
  std::string bytes;
  switch (ReadPrivateFile(path_, kMaxKeyFile, bytes, problem)) {
    case TPrivateRead::Read:
      return Checked(Unterminated(bytes), checks, error);
    case TPrivateRead::Refused:
      // KeyMissing rather than Failed: on Failed the start is given up, while with KeyMissing the
      // service runs on and declines card requests with this reason.
      error = "The key file " + path_ + " is refused: " + problem + "; restore the folder " + folder_ +
              " from the backup";
      return TLoad::KeyMissing;
    case TPrivateRead::Missing:
      break;
  }
  // A check without a key file shows that a key was in use; only with neither is the older place
  // looked at.
  if (!checks.empty()) {
    error = "The key file " + path_ + " is missing, but the card data of " + QuorlenRoot() +
            " is stored under the key it held: restore the folder " + folder_ + " from the backup";
    return TLoad::KeyMissing;
  }
  // An older installation kept the key among the group's settings: taken
  // over once, and only when it is still the service's own file.
  switch (ReadPrivateFile(LegacyPath(), kMaxKeyFile, bytes, problem)) {
    case TPrivateRead::Missing:
      return TLoad::Loaded;
    case TPrivateRead::Refused:
      // Not the service's own (its folder is the group's): nothing to take over.
      error = "The key file of an older installation " + LegacyPath() + " was not taken over: " + problem;
      return TLoad::Loaded;
    case TPrivateRead::Read:
      break;
  }
  if (TLoad loaded = Checked(Unterminated(bytes), "", error); loaded != TLoad::Loaded) return loaded;
  // Checked has already written the check and set key_. The old file is unlinked only after this
  // write, so a failure here leaves it in place, and key_ is cleared again to match the Failed
  // result.
  if (!WriteFileAtomic(path_, key_ + "\n", kOwnerOnlyFileMode)) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    key_.clear();
    return TLoad::Failed;
  }
  (void)::unlink(LegacyPath().c_str());
  return TLoad::Loaded;
}

TKeyStore::TLoad TKeyStore::Checked(const std::string& encrypted, const std::string& checks, std::string& error) {
  if (encrypted.empty()) {
    // An empty key file with no check counts as no key set, and none is held.
    if (checks.empty()) return TLoad::Loaded;
    error = "The key file " + path_ + " is empty, but the card data of " + QuorlenRoot() + " is stored under a key: restore the folder " + folder_ + " from the backup";
    return TLoad::KeyMissing;
  }
  // Receives the line that admitted the key. When the file holds more than that line, as "A\nB\n"
  // does after an interrupted Set, it is rewritten to that line alone and the other key is no
  // longer admitted.
  std::string line;
  if (checks.empty()) {
    // A key from before checks were kept: it is the card data's key.
    const std::string check = CheckOf(encrypted);
    if (check.empty()) {
      error = "The key file " + path_ + " holds no key the service can read";
      return TLoad::Failed;
    }
    if (!WriteChecks(check + "\n")) {
      error = "cannot write " + checkPath_ + ": " + std::strerror(errno);
      return TLoad::Failed;
    }
  } else if (!CheckAdmits(checks, encrypted, line)) {
    error = "The key file " + path_ + " holds another key than the one the card data of " + QuorlenRoot() +
            " is stored under: restore the folder " + folder_ + " from the backup (a key is changed only through the key change)";
    return TLoad::KeyMissing;
  } else if (checks != line + "\n" && !WriteChecks(line + "\n")) {
    error = "cannot write " + checkPath_ + ": " + std::strerror(errno);
    return TLoad::Failed;
  }
  key_ = encrypted;
  return TLoad::Loaded;
}

bool TKeyStore::WriteChecks(const std::string& text) { return WriteFileAtomic(checkPath_, text, kOwnerOnlyFileMode); }

std::string TKeyStore::Get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return key_;
}

bool TKeyStore::Set(const std::string& encryptedKey) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Made before any write, so a text that is no key leaves both files and key_ untouched.
  const std::string check = CheckOf(encryptedKey);
  if (check.empty()) {
    errno = EINVAL;
    return false;
  }
  // Both keys admitted while the key file is replaced, then the new one only.
  const std::string old = key_.empty() ? std::string() : CheckOf(key_);
  // Going from key A to B, the check file becomes "A\nB\n", then the key file B, then the check
  // file "B\n". If the key file cannot be written, A is still on disk, in memory and admitted.
  if (!WriteChecks(old + (old.empty() ? "" : "\n") + check + "\n")) return false;
  if (!WriteFileAtomic(path_, encryptedKey + "\n", kOwnerOnlyFileMode)) return false;
  key_ = encryptedKey;
  // Should this last write fail, the check left still admits the new key.
  (void)WriteChecks(check + "\n");
  return true;
}

}  // namespace quorlen
