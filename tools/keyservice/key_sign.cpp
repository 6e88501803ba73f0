#include "tools/keyservice/key_sign.h"

#include <cerrno>
#include <cstring>

#include "common/crypto/key_material.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/card_key_change.h"
#include "common/store/qv_database.h"
#include "platform/private_file.h"
#include "platform/root_modes.h"
#include "platform/system_root.h"
#include "tools/keyservice/key_store.h"

namespace quorlen {

namespace {

constexpr std::size_t kMaxSign = 4096;

std::string RestoreText() {
  return "restore the folder " + TKeyStore::DefaultFolder() +
         " from the backup taken with the database; until then card requests are declined";
}

}  // namespace

std::string KeySignPath() { return TQVDatabase::GetDatabasePath() + ".keycheck"; }

TKeySign LeaveKeySign(const std::string& encryptedKey, std::string& problem) {
  const std::string path = KeySignPath();
  std::string plain;
  if (!PlainKeyOf(encryptedKey, plain)) {
    problem = "the key held cannot be read";
    return TKeySign::Failed;
  }
  std::string bytes;
  // Written only when it says something else: every start would otherwise
  // sync a file.
  if (ReadPrivateFile(path, kMaxSign, bytes, problem) == TPrivateRead::Read && OpensAsKeyCheck(Unterminated(bytes), plain))
    return TKeySign::Left;
  if (!DirectoryExists(path.substr(0, path.find_last_of('/')))) return TKeySign::Later;
  if (!WriteFileAtomic(path, KeyCheckUnder(plain) + "\n", kOwnerOnlyFileMode)) {
    problem = "cannot write " + path + ": " + std::strerror(errno);
    return TKeySign::Failed;
  }
  return TKeySign::Left;
}

std::string BuiltInKeyRefusal() {
  const std::string builtIn = TQVEncrypt::UnscrambleHex(DefaultKeyScrambled());
  const std::string path = KeySignPath();
  std::string bytes;
  std::string problem;
  // A sign that is not the service's own file (a member may write the
  // database's folder) says nothing; the card numbers stored still do.
  if (ReadPrivateFile(path, kMaxSign, bytes, problem) == TPrivateRead::Read && !Unterminated(bytes).empty() &&
      !OpensAsKeyCheck(Unterminated(bytes), builtIn)) {
    return "the card data of " + QuorlenRoot() + " is stored under a key that was set (" + path +
           " is its check), but the folder " + TKeyStore::DefaultFolder() + " holds no key: " + RestoreText();
  }
  const std::string database = TQVDatabase::GetDatabasePath();
  if (!FileExists(database)) return {};
  try {
    if (StoredCardsReadableUnder(builtIn)) return {};
  } catch (const std::exception& e) {
    // The built-in key, once given, is kept by the program that asked: a
    // database that cannot be read now gives no key, and is looked at again
    // at the next request for it.
    return "the card numbers stored in " + database + " cannot be read now (" + e.what() +
           "), so whether they are under the built-in key is not known; the key is asked for again";
  }
  return "the card numbers stored in " + database + " do not read under the built-in key, but the folder " +
         TKeyStore::DefaultFolder() + " holds no key: " + RestoreText();
}

}  // namespace quorlen
