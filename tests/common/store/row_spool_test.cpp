// The spool of host outcomes against a database another process holds
// locked past the busy wait: the row waits in the spool, encrypted and for
// the owner only, and lands once, in order, when the lock goes or the program
// starts again; a crash between the insert and the removal of the file never
// stores it twice.
#include "common/store/row_spool.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "platform/system_root.h"
#include "tests/support/held_database_lock.h"
#include "tests/support/no_key_service.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

// A busy wait of a few milliseconds stands in for the programs' seconds.
constexpr TQVRetryPolicy kShortWait{4, 5ms};
const std::string kCard = "6035710000001234";

class RowSpoolTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    testing::TempRootTest::SetUp();
    previous_ = TQVDatabase::DefaultRetryPolicy();
    TQVDatabase::SetDefaultRetryPolicy(kShortWait);
    ASSERT_TRUE(ForceDirectories(root_.File("History")));
    path_ = root_.File("History/tran.qdb");
    TQVDatabase(path_).VerifyAndUpgrade();
    folder_ = root_.File("Spool");
  }
  void TearDown() override {
    TQVDatabase::SetDefaultRetryPolicy(previous_);
    testing::TempRootTest::TearDown();
  }

  static TQVTransactionValues Sale(const std::string& cents) {
    TQVTransactionValues v;
    v.QVPROCESSOR = "3";
    v.TRANTYPE = "402";
    v.ACCOUNT = kCard;
    v.ACCOUNTX = "XXXXXXXXXXXX1234";
    v.AMT = cents;
    v.RESULTCODE = "0000";
    v.APPROVALCODE = "A" + cents;
    v.HOSTTRANSID = "H" + cents;
    v.DESCRIPTION = std::string("AP\0PROVED", 9);
    v.DATE_TIME = "2026-12-14 10:00:00";
    return v;
  }

  // The stored amounts in id order.
  std::vector<std::string> Amounts() {
    TQVDatabase database(path_);
    database.Exec("select AMT from QVTRANSACTION order by QVID");
    std::vector<std::string> amounts;
    while (database.Next()) amounts.push_back(database.Column(1).AsString());
    return amounts;
  }

  const testing::NoKeyService noKeyService_;
  TQVRetryPolicy previous_;
  std::string path_;
  std::string folder_;
};

TEST_F(RowSpoolTest, ARowTheLockedDatabaseRefusesWaitsInTheSpoolAndLandsOnceInOrder) {
  TQVRowSpool spool(folder_, ServerRowWriter());
  {
    testing::HeldDatabaseLock lock(path_);
    TQVDatabase database(path_);
    EXPECT_EQ(StoreHostOutcome(database, Sale("2000"), ServerRowWriter(), spool), TStoreOutcome::StoredLater);
    // A second outcome while the lock stays goes behind the first.
    EXPECT_EQ(StoreHostOutcome(database, Sale("2100"), ServerRowWriter(), spool), TStoreOutcome::StoredLater);
    const std::vector<std::string> files = spool.Files();
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& name : files) {
      struct stat st {};
      ASSERT_EQ(::stat(JoinPath(folder_, name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0660u) << name;
      std::string bytes;
      ASSERT_TRUE(ReadWholeFile(JoinPath(folder_, name), bytes));
      // Short needles would turn up in the encrypted text by chance, so look
      // for the card number raw and for whole lines of the row's own text.
      EXPECT_EQ(bytes.find(kCard), std::string::npos) << "the card number is in clear";
      for (const char* amount : {"2000", "2100"}) {
        const std::string plain = TQVRowSpool::Serialize(Sale(amount));
        const std::size_t account = plain.find("ACCOUNT=");
        ASSERT_NE(account, std::string::npos);
        const std::string accountLine = plain.substr(account, plain.find('\n', account) - account);
        EXPECT_EQ(bytes.find(accountLine), std::string::npos) << "the row is in clear";
      }
      EXPECT_EQ(bytes.find("HOSTTRANSID="), std::string::npos) << "the row is in clear";
    }
  }
  // The lock has gone: the next outcome puts the spooled ones in first.
  TQVDatabase database(path_);
  std::string id;
  EXPECT_EQ(StoreHostOutcome(database, Sale("2200"), ServerRowWriter(), spool, &id), TStoreOutcome::Stored);
  EXPECT_EQ(Amounts(), (std::vector<std::string>{"2000", "2100", "2200"}));
  EXPECT_TRUE(spool.Empty());
  // Each row whole, its card number encrypted as in any row.
  database.Exec("select ACCOUNT, DESCRIPTION from QVTRANSACTION order by QVID limit 1");
  ASSERT_TRUE(database.Next());
  EXPECT_EQ(TQVEncrypt().DecryptString(database.Column(1).AsString()), kCard);
  EXPECT_EQ(database.Column(2).AsString(), std::string("AP\0PROVED", 9));
  // The marks have served their turn.
  database.Exec("select count(*) from QVSPOOLED");
  ASSERT_TRUE(database.Next());
  EXPECT_EQ(database.Column(1).AsInteger(), 0);
}

TEST_F(RowSpoolTest, ARestartInsertsWhatTheSpoolHolds) {
  {
    testing::HeldDatabaseLock lock(path_);
    TQVRowSpool spool(folder_, ServerRowWriter());
    TQVDatabase database(path_);
    EXPECT_EQ(StoreHostOutcome(database, Sale("2000"), ServerRowWriter(), spool), TStoreOutcome::StoredLater);
  }
  // The program starts again: a new spool over the same folder.
  TQVRowSpool started(folder_, ServerRowWriter());
  TQVDatabase database(path_);
  EXPECT_EQ(started.Flush(database), 1);
  EXPECT_EQ(started.Flush(database), 0);
  EXPECT_EQ(Amounts(), std::vector<std::string>{"2000"});
  EXPECT_TRUE(started.Empty());
}

TEST_F(RowSpoolTest, AFileLeftBehindAfterItsRowWentInIsRemovedNotStoredTwice) {
  TQVRowSpool spool(folder_, ServerRowWriter());
  spool.Add(Sale("2000"));
  const std::vector<std::string> files = spool.Files();
  ASSERT_EQ(files.size(), 1u);
  // The crash: the row and its mark were committed, the file not yet removed.
  TQVDatabase database(path_);
  ASSERT_TRUE(database.InsertSpooledTransaction(Sale("2000"), ServerRowWriter(), files[0]));
  EXPECT_EQ(spool.Flush(database), 1);
  EXPECT_EQ(Amounts(), std::vector<std::string>{"2000"});
  EXPECT_TRUE(spool.Empty());
}

TEST_F(RowSpoolTest, AStillLockedDatabaseLeavesTheSpoolAsItWas) {
  TQVRowSpool spool(folder_, ServerRowWriter());
  spool.Add(Sale("2000"));
  testing::HeldDatabaseLock lock(path_);
  TQVDatabase database(path_);
  EXPECT_THROW(spool.Flush(database), EQuorlenError);
  EXPECT_EQ(database.LastResultCode(), TQVDatabase::kBusyCode);
  EXPECT_EQ(spool.Files().size(), 1u);
}

TEST_F(RowSpoolTest, AnUnreadableFileIsKeptAndHoldsBackNothing) {
  TQVRowSpool spool(folder_, ServerRowWriter());
  ASSERT_TRUE(ForceDirectories(folder_));
  ASSERT_TRUE(WriteFileAtomic(JoinPath(folder_, "000000000001-1-0.row"), "not a row", 0600));
  spool.Add(Sale("2000"));
  TQVDatabase database(path_);
  EXPECT_EQ(spool.Flush(database), 1);
  EXPECT_EQ(Amounts(), std::vector<std::string>{"2000"});
  EXPECT_EQ(spool.Files(), std::vector<std::string>{"000000000001-1-0.row"});
}

TEST(RowSpoolText, EveryFieldComesBackWholeWhateverItsBytes) {
  TQVTransactionValues row;
  row.ACCOUNT = std::string("12\0" "34", 5);
  row.DESCRIPTION = "a=b\nc";
  row.AMT = "-1250";
  row.CLERK = std::string(5000, 'x');
  const TQVTransactionValues back = TQVRowSpool::Deserialize(TQVRowSpool::Serialize(row));
  for (const TQVTransactionField& field : TransactionFields()) {
    EXPECT_EQ(back.*field.Value, row.*field.Value) << field.Name;
  }
  EXPECT_THROW(TQVRowSpool::Deserialize("AMT=1"), EQuorlenError);
  EXPECT_THROW(TQVRowSpool::Deserialize("NOSUCH=31"), EQuorlenError);
  EXPECT_THROW(TQVRowSpool::Deserialize("AMT"), EQuorlenError);
}

// A spooled row's text that is not whole is refused, never read as a row
// with a field cut or shifted.
TEST(RowSpoolText, ADamagedTextIsRefused) {
  const std::vector<std::string> damaged = {
      std::string("AMT=31\0" "30\n", 9),    // a NUL inside a value
      std::string("AM\0T=3130\n", 10),      // a NUL inside a name
      "AMT=313",                            // cut inside a value
      "AMT=3g30\n",                         // not hex
      "=3130\n",                            // no name
      "AMT=3130\nCLERK",                    // cut inside a name
  };
  for (const std::string& text : damaged) {
    EXPECT_THROW(TQVRowSpool::Deserialize(text), EQuorlenError) << text;
  }
  // An oversized value comes back whole.
  TQVTransactionValues row;
  row.DESCRIPTION = std::string(1 << 20, 'd');
  EXPECT_EQ(TQVRowSpool::Deserialize(TQVRowSpool::Serialize(row)).DESCRIPTION, row.DESCRIPTION);
}

TEST_F(RowSpoolTest, AFlushThatReadTheFileBeforeAnotherFinishedStoresNothing) {
  // The link server's flush and the server's may take the same file: the one
  // that comes second under the write lock finds the mark, or (once the first
  // removed file and mark) the file gone.
  TQVRowSpool spool(folder_, ServerRowWriter());
  spool.Add(Sale("1000"));
  const std::string name = spool.NewestFile();
  TQVTransactionValues late;
  ASSERT_TRUE(spool.Read(name, late));
  TQVDatabase database(path_);
  EXPECT_EQ(spool.Flush(database), 1);
  EXPECT_FALSE(spool.Holds(name));
  ASSERT_TRUE(database.InsertSpooledTransaction(late, ServerRowWriter(), name, [&] { return spool.Holds(name); }));
  EXPECT_EQ(Amounts(), std::vector<std::string>{"1000"});
}

}  // namespace
}  // namespace quorlen
