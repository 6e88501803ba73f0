// The key service whose folder was lost apart from the database (moved by
// hand, a backup restored without it, the data brought to a new machine):
// the database tells it that a key was set, by the key's check the service
// left beside it and by the card numbers stored, and it says the key is lost
// instead of letting the programs take the built-in key. A new installation,
// and one whose card data is under the built-in key, go on as before.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "common/crypto/encryption_key.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "platform/system_root.h"
#include "tests/support/key_service_process.h"
#include "tests/support/raw_exchange.h"
#include "tests/support/temp_root.h"
#include "tools/keyservice/key_store.h"

namespace quorlen {
namespace {

using testing::DefaultKey;
using testing::KeyServiceFolder;
using testing::KeyServiceProcess;
using testing::RawExchange;

std::string KeyRequest() { return KeyServiceRequest(GetKeyCommand) + "\x04\r\n"; }
const std::string kLost = std::string(KeyLostReply) + "\x04";

class LostKeyFolderTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    database_ = TQVDatabase::GetDatabasePath();
    ASSERT_TRUE(ForceDirectories(database_.substr(0, database_.find_last_of('/'))));
  }
  std::string PortFile() const { return root_.File("keyservice.port"); }
  std::string Sign() const { return database_ + ".keycheck"; }
  std::string Events() const {
    std::string events;
    (void)ReadWholeFile(root_.File("keyservice-events.log"), events);
    return events;
  }
  // The reply to a request for the key of a service started now.
  std::string ReplyOfAServiceStarted() {
    KeyServiceProcess service(PortFile());
    EXPECT_TRUE(service.Running());
    return RawExchange(service.Port(), KeyRequest());
  }
  // Card numbers stored as the programs store them, under `key`.
  void StoreCards(const std::string& key, int rows) {
    TQVDatabase database(database_);
    database.VerifyAndUpgrade();
    const TQVEncrypt cipher(key);
    for (int i = 0; i < rows; ++i) {
      database.Exec("insert into QVTRANSACTION (QVID, ACCOUNT) values (?, ?)",
                    {1000 + i, cipher.EncryptString("411111111111111" + std::to_string(i % 10))});
    }
  }
  std::string database_;
};

TEST_F(LostKeyFolderTest, TheFolderMovedAwayIsALostKeyUntilItIsBack) {
  ASSERT_TRUE(testing::HoldKey("owner key"));
  EXPECT_NE(ReplyOfAServiceStarted(), kLost);
  // The key's check beside the database, the service's own file.
  struct stat st {};
  ASSERT_EQ(::stat(Sign().c_str(), &st), 0) << Events();
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  const std::string aside = root_.File("keyservice.moved");
  ASSERT_EQ(::rename(KeyServiceFolder().c_str(), aside.c_str()), 0);
  EXPECT_EQ(ReplyOfAServiceStarted(), kLost);
  const std::string events = Events();
  EXPECT_NE(events.find("holding no key: the card data of " + QuorlenRoot() + " is stored under a key that was set"),
            std::string::npos)
      << events;
  EXPECT_NE(events.find("restore the folder " + KeyServiceFolder() + " from the backup taken with the database"),
            std::string::npos)
      << events;

  std::filesystem::remove_all(KeyServiceFolder());
  ASSERT_EQ(::rename(aside.c_str(), KeyServiceFolder().c_str()), 0);
  std::string reply = ReplyOfAServiceStarted();
  ASSERT_FALSE(reply.empty());
  reply.pop_back();
  EXPECT_EQ(TQVEncrypt(DefaultKey()).DecryptString(reply), "owner key");
}

// Without the check beside it (an older database, or one a member's hand
// took it from), the card numbers stored decide; a root where none was set
// hands out no key, as a new installation's.
TEST_F(LostKeyFolderTest, WithoutTheCheckTheCardNumbersStoredDecide) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    bool lost;
  } cases[] = {
      {"no database", [] {}, false},
      {"no card stored", [this] { StoreCards(DefaultKey(), 0); }, false},
      {"cards under the built-in key", [this] { StoreCards(DefaultKey(), 5); }, false},
      {"cards under another key", [this] { StoreCards("owner key", 5); }, true},
      {"a check of the built-in key",
       [this] { ASSERT_TRUE(WriteFileAtomic(Sign(), KeyCheckUnder(DefaultKey()) + "\n", 0600)); }, false},
      {"a check of another key", [this] { ASSERT_TRUE(WriteFileAtomic(Sign(), KeyCheckUnder("owner key") + "\n", 0600)); },
       true},
      // Not the service's own file: a member may write the database's folder.
      {"a check others may write",
       [this] { ASSERT_TRUE(WriteFileAtomic(Sign(), KeyCheckUnder("owner key") + "\n", 0660)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* end : {"", "-wal", "-shm", ".keycheck"}) (void)::unlink((database_ + end).c_str());
    std::filesystem::remove_all(KeyServiceFolder());
    c.prepare();
    EXPECT_EQ(ReplyOfAServiceStarted(), c.lost ? kLost : "\x04");
  }
  EXPECT_NE(Events().find("the card numbers stored in " + database_ + " do not read under the built-in key"),
            std::string::npos)
      << Events();
}

}  // namespace
}  // namespace quorlen
