// The key service hands out only the card data's key: the key held must open
// the check beside the database (or, without one, read the newest card
// numbers); a key folder put back from before the last key change is not
// handed out, its key never written over the check, and the newer folder put
// back is taken up at the next request, without a restart. A database busy at
// the moment is said as busy, never as a lost key.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/crypto/encryption_key.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "platform/clock.h"
#include "platform/system_root.h"
#include "tests/support/held_database_lock.h"
#include "tests/support/key_service_process.h"
#include "tests/support/raw_exchange.h"
#include "tests/support/temp_root.h"
#include "tools/keyservice/key_store.h"

namespace quorlen {
namespace {

using testing::DefaultKey;
using testing::KeyServiceFolder;
using testing::KeyServiceProcess;

// One request and the whole reply, however long a loaded machine takes.
std::string RawExchange(int port, const std::string& request) {
  const int fd = testing::ConnectTo(port);
  if (fd < 0) return "<no connection>";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char buffer[512];
  const auto deadline = MonotonicNow() + std::chrono::seconds(60);
  while (MonotonicNow() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return reply;
}

constexpr const char* kOlder = "key before the change";
constexpr const char* kNewer = "key after the change";

std::string KeyRequest() { return KeyServiceRequest(GetKeyCommand) + "\x04\r\n"; }
std::string Replied(const char* reply) { return std::string(reply) + "\x04"; }
// The key a reply hands out, in clear (the reply as it stands when it is none).
std::string KeyOf(std::string reply) {
  if (reply.empty() || reply.back() != '\x04') return reply;
  reply.pop_back();
  std::string plain;
  return TQVEncrypt(DefaultKey()).TryDecryptString(reply, plain) ? plain : reply + "\x04";
}

class KeyVerdictTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    database_ = TQVDatabase::GetDatabasePath();
    ASSERT_TRUE(ForceDirectories(database_.substr(0, database_.find_last_of('/'))));
  }
  std::string PortFile() const { return root_.File("keyservice.port"); }
  std::string Sign() const { return database_ + ".keycheck"; }
  std::string SignText() const {
    std::string text;
    (void)ReadWholeFile(Sign(), text);
    return text;
  }
  std::string Events() const {
    std::string events;
    (void)ReadWholeFile(root_.File("keyservice-events.log"), events);
    return events;
  }
  // The key folder as a key store of `key` leaves it, copied to `where`.
  void KeepFolderOf(const std::string& key, const std::string& where) {
    std::filesystem::remove_all(KeyServiceFolder());
    ASSERT_TRUE(testing::HoldKey(key));
    std::filesystem::copy(KeyServiceFolder(), where, std::filesystem::copy_options::recursive);
  }
  // Puts a kept folder back as the guide's restore does (owner's modes).
  void PutBack(const std::string& kept) {
    std::filesystem::remove_all(KeyServiceFolder());
    std::filesystem::copy(kept, KeyServiceFolder(), std::filesystem::copy_options::recursive);
    ASSERT_EQ(::chmod(KeyServiceFolder().c_str(), 0700), 0);
    for (const auto& file : std::filesystem::directory_iterator(KeyServiceFolder()))
      ASSERT_EQ(::chmod(file.path().c_str(), 0600), 0);
  }
  void StoreCards(const std::string& key, int rows) {
    TQVDatabase database(database_);
    database.VerifyAndUpgrade();
    const TQVEncrypt cipher(key);
    for (int i = 0; i < rows; ++i) {
      database.Exec("insert into QVTRANSACTION (QVID, ACCOUNT) values (?, ?)",
                    {2000 + i, cipher.EncryptString("411111111111111" + std::to_string(i % 10))});
    }
  }
  std::string database_;
};

// The folder of the key before the last change put back beside the database
// of the newer key: not handed out, the newer check kept, a store refused;
// the newer folder put back while the service runs is handed out at once.
TEST_F(KeyVerdictTest, AnOlderKeyFolderIsNotHandedOutAndTheNewerOneIsTakenUpWithoutARestart) {
  const std::string older = root_.File("keyservice.older");
  const std::string newer = root_.File("keyservice.newer");
  KeepFolderOf(kOlder, older);
  KeepFolderOf(kNewer, newer);
  StoreCards(kNewer, 3);
  {
    KeyServiceProcess service(PortFile());
    ASSERT_TRUE(service.Running());
    EXPECT_EQ(KeyOf(RawExchange(service.Port(), KeyRequest())), kNewer);
  }
  const std::string newerCheck = SignText();
  ASSERT_TRUE(OpensAsKeyCheck(Unterminated(newerCheck), kNewer));

  PutBack(older);
  KeyServiceProcess service(PortFile());
  ASSERT_TRUE(service.Running());
  for (int ask = 0; ask < 3; ++ask) EXPECT_EQ(RawExchange(service.Port(), KeyRequest()), Replied(KeyOtherReply));
  EXPECT_EQ(SignText(), newerCheck) << "the older key's check was written over the card data's";
  // A new key over it would leave the rows under two keys.
  const std::string third = TQVEncrypt(DefaultKey()).EncryptString("a third key");
  const std::string store = KeyServiceRequest(SetKeyCommand, &third) + "\x04\r\n";
  EXPECT_EQ(RawExchange(service.Port(), store), "");
  const std::string events = Events();
  EXPECT_NE(events.find("holding a key it does not hand out: the folder " + KeyServiceFolder() +
                        " holds a key other than the one the card data of " + QuorlenRoot() + " is stored under"),
            std::string::npos)
      << events;
  EXPECT_NE(events.find("restore the folder " + KeyServiceFolder() + " from the backup taken with the database"),
            std::string::npos)
      << events;

  PutBack(newer);
  EXPECT_EQ(KeyOf(RawExchange(service.Port(), KeyRequest())), kNewer);
  EXPECT_EQ(SignText(), newerCheck);
  EXPECT_NE(Events().find("the key held is the card data's again"), std::string::npos) << Events();
}

// A held key without a check of the service's own beside the database: the
// newest card numbers decide, and the check is left only for the key they
// read under.
TEST_F(KeyVerdictTest, WithoutACheckTheCardNumbersDecideWhetherTheKeyHeldIsHandedOut) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    bool handed;
  } cases[] = {
      {"no database", [] {}, true},
      {"no card stored", [this] { StoreCards(kNewer, 0); }, true},
      {"cards under the key held", [this] { StoreCards(kNewer, 5); }, true},
      {"cards under another key", [this] { StoreCards(kOlder, 5); }, false},
      // A value under a key never held among the key's rows, the newest.
      {"one newest card under another key",
       [this] {
         StoreCards(kNewer, 1);
         TQVDatabase(database_).Exec("insert into QVTRANSACTION (QVID, ACCOUNT) values (3000, ?)",
                                     {TQVEncrypt(kOlder).EncryptString("4111111111111111")});
       },
       true},
      {"a check others may write of another key",
       [this] {
         StoreCards(kNewer, 2);
         ASSERT_TRUE(WriteFileAtomic(Sign(), KeyCheckUnder(kOlder) + "\n", 0660));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* end : {"", "-wal", "-shm", ".keycheck"}) (void)::unlink((database_ + end).c_str());
    std::filesystem::remove_all(KeyServiceFolder());
    ASSERT_TRUE(testing::HoldKey(kNewer));
    c.prepare();
    KeyServiceProcess service(PortFile());
    ASSERT_TRUE(service.Running());
    EXPECT_EQ(KeyOf(RawExchange(service.Port(), KeyRequest())), c.handed ? kNewer : Replied(KeyOtherReply));
    EXPECT_EQ(OpensAsKeyCheck(Unterminated(SignText()), kNewer), c.handed);
  }
}

// A root where no key was ever set, its database held by another writer: the
// service says it cannot tell now (busy), never that a key is lost, and
// hands out the built-in key once the database is free.
TEST_F(KeyVerdictTest, ABusyDatabaseIsBusyNotALostKey) {
  StoreCards(DefaultKey(), 3);
  {
    // Held from before the service starts: the database cannot tell which
    // key its card numbers are under until it is let go.
    testing::HeldDatabaseLock lock(database_);
    KeyServiceProcess service(PortFile());
    ASSERT_TRUE(service.Running());
    EXPECT_EQ(RawExchange(service.Port(), KeyRequest()), Replied(KeyBusyReply));
    lock.Release();
    EXPECT_EQ(RawExchange(service.Port(), KeyRequest()), "\x04");
    // Once handed out for this database, the key is handed out while the
    // database is held again: the rows written since are under it.
    testing::HeldDatabaseLock again(database_);
    EXPECT_EQ(RawExchange(service.Port(), KeyRequest()), "\x04");
  }
  KeyServiceProcess service(PortFile());
  ASSERT_TRUE(service.Running());
  // A database a program has only just made stores no card yet: nothing to wait for.
  for (const char* end : {"", "-wal", "-shm", "-journal"}) (void)::unlink((database_ + end).c_str());
  ASSERT_TRUE(WriteFileAtomic(database_, "", 0660));
  EXPECT_EQ(RawExchange(service.Port(), KeyRequest()), "\x04");
  const std::string events = Events();
  EXPECT_NE(events.find("the card numbers stored in " + database_ + " cannot be read now"),
            std::string::npos)
      << events;
  EXPECT_NE(events.find("the database can be read again"), std::string::npos) << events;
  EXPECT_EQ(events.find("restore"), std::string::npos) << events;
  EXPECT_EQ(events.find("lost"), std::string::npos) << events;
}

}  // namespace
}  // namespace quorlen
