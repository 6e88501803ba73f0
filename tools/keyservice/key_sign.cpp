#include "tools/keyservice/key_sign.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "common/crypto/encryption_key.h"
#include "common/crypto/key_material.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/card_key_change.h"
#include "common/store/qv_database.h"
#include "platform/clock.h"
#include "platform/private_file.h"
#include "platform/root_modes.h"
#include "platform/system_root.h"
#include "tools/keyservice/key_store.h"

namespace quorlen {

namespace {

constexpr std::size_t kMaxSign = 4096;
// How long one answer waits for a database that is busy before it says so:
// well inside the client's read limit, which then asks again.
constexpr std::chrono::milliseconds kBusyAnswerWait{2000};
constexpr int kBusyStepMs = 50;

std::string RestoreText() {
  return "restore the folder " + TKeyStore::DefaultFolder() +
         " from the backup taken with the database; until then card requests are declined";
}

using TVerdictKind = TKeyVerdict::TKind;

// Whether any of the newest card numbers stored reads under `key`, or none
// is stored. A key held is refused by the rows only when none reads: a value
// under a key never held may stand among them (the key change leaves such
// values as they are), but a folder from before a key change reads none.
bool AnyNewestCardReadsUnder(const std::string& key) {
  const TCardSample sample = NewestCardsUnder(key);
  return sample.Readable > 0 || sample.Seen == 0;
}

// The built-in key's test (most of the newest card numbers read under it) or
// the held key's (any reads), asked again while the database is busy; nothing
// when it cannot be read within the wait.
std::optional<bool> CardsReadUnder(const std::string& plainKey, bool builtIn, std::string& problem) {
  const auto giveUp = MonotonicNow() + kBusyAnswerWait;
  for (;;) {
    try {
      // A database a program has only just made (no table yet) stores no card.
      TQVDatabase database;
      database.Exec("select count(*) from sqlite_master where type = 'table' and name = 'QVTRANSACTION'");
      if (!database.First() || database.Column(1).AsInteger() == 0) return true;
      return builtIn ? StoredCardsReadableUnder(plainKey) : AnyNewestCardReadsUnder(plainKey);
    } catch (const std::exception& e) {
      problem = e.what();
    }
    if (MonotonicNow() >= giveUp) return std::nullopt;
    ::poll(nullptr, 0, kBusyStepMs);
  }
}

TKeyVerdict Busy(const std::string& problem) {
  return {TVerdictKind::Busy, "the card numbers stored in " + TQVDatabase::GetDatabasePath() +
                                  " cannot be read now (" + problem +
                                  "), so which key they are under is not known; the programs ask again"};
}

// The check beside the database, when it is the service's own file: "" when
// there is none that says anything (a member may write the database's folder).
std::string OwnSign() {
  std::string bytes;
  std::string problem;
  if (ReadPrivateFile(KeySignPath(), kMaxSign, bytes, problem) != TPrivateRead::Read) return {};
  return Unterminated(bytes);
}

TKeyVerdict BuiltInKeyVerdict() {
  const std::string builtIn = TQVEncrypt::UnscrambleHex(DefaultKeyScrambled());
  if (const std::string sign = OwnSign(); !sign.empty() && !OpensAsKeyCheck(sign, builtIn)) {
    return {TVerdictKind::Lost, "the card data of " + QuorlenRoot() + " is stored under a key that was set (" +
                                    KeySignPath() + " is its check), but the folder " +
                                    TKeyStore::DefaultFolder() + " holds no key: " + RestoreText()};
  }
  const std::string database = TQVDatabase::GetDatabasePath();
  if (!FileExists(database)) return {};
  std::string problem;
  const std::optional<bool> readable = CardsReadUnder(builtIn, true, problem);
  if (!readable) return Busy(problem);
  if (*readable) return {};
  return {TVerdictKind::Lost, "the card numbers stored in " + database +
                                  " do not read under the built-in key, but the folder " +
                                  TKeyStore::DefaultFolder() + " holds no key: " + RestoreText()};
}

TKeyVerdict HeldKeyVerdict(const std::string& encryptedKey) {
  std::string plain;
  if (!PlainKeyOf(encryptedKey, plain)) return {TVerdictKind::Other, "the key held cannot be read: " + RestoreText()};
  const std::string other = "the folder " + TKeyStore::DefaultFolder() +
                            " holds a key other than the one the card data of " + QuorlenRoot() +
                            " is stored under (";
  if (const std::string sign = OwnSign(); !sign.empty()) {
    if (OpensAsKeyCheck(sign, plain)) return {};
    // Never written over: the card data's key is the one that opens it.
    return {TVerdictKind::Other, other + KeySignPath() + " is its check): " + RestoreText()};
  }
  // No check yet (a database from before checks were kept): the card
  // numbers stored decide, and the check is left once they agree.
  if (FileExists(TQVDatabase::GetDatabasePath())) {
    std::string problem;
    const std::optional<bool> readable = CardsReadUnder(plain, false, problem);
    if (!readable) return Busy(problem);
    if (!*readable) {
      return {TVerdictKind::Other,
              other + "the card numbers stored in " + TQVDatabase::GetDatabasePath() + " do not read under it): " +
                  RestoreText()};
    }
  }
  return {};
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

TKeyVerdict KeyVerdict(const std::string& encryptedKey) {
  return encryptedKey.empty() ? BuiltInKeyVerdict() : HeldKeyVerdict(encryptedKey);
}

}  // namespace quorlen
