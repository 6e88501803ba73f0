// The spool of host outcomes against a database another process holds
// locked past the busy wait: the row waits in the spool, encrypted and for
// the owner only, and lands once, in order, when the lock goes or the program
// starts again; a crash between the insert and the removal of the file, a
// file put back, copied or given another's content never stores a row twice;
// a damaged file is set aside and holds nothing back.
#include "common/store/row_spool.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "platform/logged_text.h"
#include "platform/system_root.h"
#include "tests/support/audit_capture.h"
#include "tests/support/held_database_lock.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/fresh_database_test.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

const std::string kCard = "6035710000001234";

class RowSpoolTest : public testing::FreshDatabaseTest {
 protected:
  void SetUp() override {
    testing::FreshDatabaseTest::SetUp();
    folder_ = root_.File("Spool");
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

  std::vector<std::string> Amounts() { return Stored("AMT"); }

  const testing::NewInstallationKeyService keyService_;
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
  // Each spooled row's mark stays, naming its row.
  database.Exec("select count(*) from QVSPOOLED join QVTRANSACTION using (QVID) where AMT in ('2000', '2100')");
  ASSERT_TRUE(database.Next());
  EXPECT_EQ(database.Column(1).AsInteger(), 2);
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
  const TQVRowSpool::TSpooled spooled = spool.Add(Sale("2000"));
  // The crash: the row and its mark were committed, the file not yet removed.
  TQVDatabase database(path_);
  ASSERT_TRUE(database.InsertSpooledTransaction(Sale("2000"), ServerRowWriter(), spooled.Identity));
  EXPECT_EQ(spool.Flush(database), 0);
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

// The text with `from` (hex of a value) changed into `to` once, the rest as it was.
std::string Altered(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) ADD_FAILURE() << "no " << from << " in " << text;
  else text.replace(at, from.size(), to);
  return text;
}

// A text that still reads as a row but is not what was written: each field
// checked by the text's checksum, so that 26.00 is never taken as 28.00.
TEST(RowSpoolText, ATextWhoseChecksumDoesNotHoldIsRefused) {
  TQVTransactionValues row;
  row.AMT = "2600";  // hex 32363030
  row.ACCOUNTX = "XXXXXXXXXXXX1234";
  const std::string text = TQVRowSpool::Serialize(row, "abcd");
  const std::string sumLine = text.substr(0, text.find('\n') + 1);
  const std::string body = text.substr(sumLine.size());
  ASSERT_EQ(sumLine.rfind("CHECKSUM=", 0), 0u) << text;
  const std::vector<std::pair<const char*, std::string>> hostile = {
      {"a digit flipped into a digit", Altered(text, "AMT=32363030", "AMT=32383030")},
      {"a field dropped", Altered(text, "AMT=32363030\n", "")},
      {"a field added", text + "CLERK=31\n"},
      {"cut after a whole line", text.substr(0, text.find("AMT="))},
      {"the identity changed", Altered(text, "SPOOLID=61626364", "SPOOLID=61626365")},
      {"another text's checksum", TQVRowSpool::Serialize(TQVTransactionValues{}) + body},
      {"the checksum emptied", "CHECKSUM=\n" + body},
      {"the checksum cut", sumLine.substr(0, 20) + "\n" + body},
      {"the checksum alone, cut", sumLine.substr(0, sumLine.size() - 1)},
      {"a NUL in the checksum", Altered(text, "CHECKSUM=", std::string("CHECKSUM=\0", 10))},
      {"a NUL in a value", Altered(text, "AMT=3236", std::string("AMT=32\0" "36", 9))},
      {"a second checksum line", sumLine + sumLine + body},
      {"oversize: the checksum repeated", "CHECKSUM=" + std::string(1 << 16, 'A') + "\n" + body},
  };
  for (const auto& [name, damaged] : hostile) {
    EXPECT_THROW(TQVRowSpool::Deserialize(damaged), EQuorlenError) << name;
  }
}

// Every kind of text the spool and the journal write, and wrote before rows
// carried a checksum or an identity, reads back as it was written.
TEST(RowSpoolText, EveryKindOfTextStillReads) {
  TQVTransactionValues full;
  for (const TQVTransactionField& field : TransactionFields()) full.*field.Value = std::string(field.Name) + "-1";
  TQVTransactionValues sale;
  sale.AMT = "2600";
  sale.REVERSALNO = "1";
  const TQVTransactionValues empty;
  struct Case {
    const char* name;
    std::string text;
    const TQVTransactionValues& row;
    std::string identity;
  };
  const std::vector<Case> cases = {
      {"every field, an identity", TQVRowSpool::Serialize(full, "abcd"), full, "abcd"},
      {"a journalled sale with its line", TQVRowSpool::Serialize(sale, "abcd@lineab"), sale, "abcd@lineab"},
      {"every field empty, no identity", TQVRowSpool::Serialize(empty), empty, ""},
      {"before the checksum, an identity", TQVRowSpool::SerializeUnchecked(sale, "abcd"), sale, "abcd"},
      {"before the checksum and the identity", TQVRowSpool::SerializeUnchecked(full), full, ""},
      {"before the checksum, every field empty", TQVRowSpool::SerializeUnchecked(empty), empty, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string identity = "left over";
    TQVTransactionValues back;
    ASSERT_NO_THROW(back = TQVRowSpool::Deserialize(c.text, &identity));
    EXPECT_EQ(identity, c.identity);
    for (const TQVTransactionField& field : TransactionFields()) {
      EXPECT_EQ(back.*field.Value, c.row.*field.Value) << field.Name;
    }
  }
}

// A spooled file whose row reads, but not as written, is set aside as a
// damaged one is, and holds back no row after it.
TEST_F(RowSpoolTest, AFlippedDigitThatStillReadsIsQuarantinedNotStored) {
  TQVRowSpool spool(folder_, ServerRowWriter());
  const TQVRowSpool::TSpooled flipped = spool.Add(Sale("2600"));
  (void)spool.Add(Sale("2100"));
  const std::string path = JoinPath(folder_, flipped.Name);
  std::string bytes, plain;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  ASSERT_TRUE(TQVEncrypt().TryDecryptString(bytes, plain));
  ASSERT_TRUE(WriteFileAtomic(path, TQVEncrypt().EncryptString(Altered(plain, "AMT=32363030", "AMT=32383030")), 0600));
  const testing::AuditCapture audit;
  TQVDatabase database(path_);
  EXPECT_EQ(spool.Flush(database), 1);
  EXPECT_EQ(Amounts(), std::vector<std::string>{"2100"});
  EXPECT_TRUE(spool.Empty());
  EXPECT_TRUE(FileExists(JoinPath(QuarantineFolderOf(folder_), flipped.Name)));
  bool named = false;
  for (const TEventLogEntry& entry : audit.Entries()) {
    for (const std::string& text : entry.strings) {
      named = named || (text.find("damaged spooled row") != std::string::npos && text.find(MaskedLogText(flipped.Name)) != std::string::npos);
    }
  }
  EXPECT_TRUE(named);
}

TEST_F(RowSpoolTest, AFlushThatReadTheFileBeforeAnotherFinishedStoresNothing) {
  // The link server's flush and the server's may take the same file: the one
  // that comes second under the write lock finds the mark.
  TQVRowSpool spool(folder_, ServerRowWriter());
  const TQVRowSpool::TSpooled spooled = spool.Add(Sale("1000"));
  TQVTransactionValues late;
  ASSERT_TRUE(spool.Read(spooled.Name, late));
  TQVDatabase database(path_);
  EXPECT_EQ(spool.Flush(database), 1);
  EXPECT_FALSE(spool.Holds(spooled.Name));
  EXPECT_FALSE(database.InsertSpooledTransaction(late, ServerRowWriter(), spooled.Identity));
  EXPECT_EQ(Amounts(), std::vector<std::string>{"1000"});
  std::string qvid;
  ASSERT_TRUE(database.SpooledRowId(spooled.Identity, qvid));
  EXPECT_EQ(qvid, "0");
}

// What a restore of the data folder from a backup, a copy or a slip of the
// hand does to the spool's files, and what the spool makes of it: every row
// stored once, whatever the names; a file that does not read as a row is set
// aside in the quarantine folder with a trace and an audit entry, and holds
// back no row after it.
// The two spooled files a (2000) and b (2100) of a tampering case.
struct SpooledPair {
  std::string folder, a, b, aBytes, bBytes;
  void Write(const std::string& name, const std::string& bytes) const {
    ASSERT_TRUE(WriteFileAtomic(JoinPath(folder, name), bytes, 0600)) << name;
  }
};

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
  }
  return names;
}

TEST_F(RowSpoolTest, FilesPutBackCopiedSwappedCutOrFlippedStoreEachRowOnce) {
  struct Case {
    const char* name;
    // Returns the number of files it expects to be set aside.
    std::function<int(const SpooledPair&)> tamper;
    std::vector<std::string> amounts;
  };
  const std::string early = "000000000000-1-00000000.row";
  const std::vector<Case> cases = {
      {"copied under a later name", [](const SpooledPair& p) { p.Write("999999999999-1-00000000.row", p.aBytes); return 0; },
       {"2000", "2100"}},
      {"copied under an earlier name", [&](const SpooledPair& p) { p.Write(early, p.bBytes); return 0; },
       {"2100", "2000"}},
      {"swapped",
       [](const SpooledPair& p) {
         p.Write(p.a, p.bBytes);
         p.Write(p.b, p.aBytes);
         return 0;
       },
       {"2100", "2000"}},
      {"one given the other's content", [](const SpooledPair& p) { p.Write(p.b, p.aBytes); return 0; }, {"2000"}},
      {"cut short", [](const SpooledPair& p) { p.Write(p.a, p.aBytes.substr(0, p.aBytes.size() / 2)); return 1; },
       {"2100"}},
      {"emptied", [](const SpooledPair& p) { p.Write(p.a, ""); return 1; }, {"2100"}},
      {"a bit flipped",
       [](const SpooledPair& p) {
         std::string flipped = p.aBytes;
         flipped[flipped.size() / 2] ^= 0x04;
         p.Write(p.a, flipped);
         return 1;
       },
       {"2100"}},
      {"not a row at all", [&](const SpooledPair& p) { p.Write(early, "not a row"); return 1; }, {"2000", "2100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::system(("rm -rf '" + folder_ + "' '" + QuarantineFolderOf(folder_) + "'").c_str()), 0);
    {
      TQVDatabase database(path_);
      database.Exec("delete from QVTRANSACTION");
    }
    TQVRowSpool spool(folder_, ServerRowWriter());
    SpooledPair pair{folder_, spool.Add(Sale("2000")).Name, spool.Add(Sale("2100")).Name, {}, {}};
    ASSERT_TRUE(ReadWholeFile(JoinPath(folder_, pair.a), pair.aBytes));
    ASSERT_TRUE(ReadWholeFile(JoinPath(folder_, pair.b), pair.bBytes));
    const int setAside = c.tamper(pair);
    const testing::AuditCapture audit;
    TQVDatabase database(path_);
    spool.Flush(database);
    EXPECT_EQ(Amounts(), c.amounts);
    EXPECT_TRUE(spool.Empty()) << "a damaged file holds the spool busy";
    const std::vector<std::string> kept = FilesIn(QuarantineFolderOf(folder_));
    EXPECT_EQ(static_cast<int>(kept.size()), setAside);
    int audited = 0;
    for (const TEventLogEntry& entry : audit.Entries()) {
      for (const std::string& text : entry.strings) {
        if (text.find("damaged spooled row") != std::string::npos) {
          ++audited;
          ASSERT_FALSE(kept.empty());
          EXPECT_NE(text.find(MaskedLogText(kept[0])), std::string::npos) << text;
        }
      }
    }
    EXPECT_EQ(audited, setAside);
    // Put back after the flush, every file is met by its mark.
    pair.Write(pair.a, pair.aBytes);
    pair.Write(pair.b, pair.bBytes);
    EXPECT_EQ(spool.Flush(database), c.amounts.size() == 2 ? 0 : 1);
    std::vector<std::string> sorted = Amounts();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"2000", "2100"}));
    EXPECT_TRUE(spool.Empty());
  }
}

TEST_F(RowSpoolTest, AFileThatDoesNotDecryptWaitsWhileTheCipherCannotWork) {
  // The link servers' cipher is a library that may be missing for now: their
  // files are whole and wait for it rather than going to the quarantine.
  TQVRowWriter broken = ServerRowWriter();
  broken.Encrypt = [](const std::string&, std::string&) { return false; };
  broken.Decrypt = [](const std::string&, std::string&) { return false; };
  TQVRowSpool spool(folder_, ServerRowWriter());
  const TQVRowSpool::TSpooled spooled = spool.Add(Sale("2000"));
  TQVRowSpool waiting(folder_, broken);
  TQVDatabase database(path_);
  EXPECT_EQ(waiting.Flush(database), 0);
  EXPECT_TRUE(waiting.Holds(spooled.Name));
  EXPECT_EQ(spool.Flush(database), 1);
}

TEST_F(RowSpoolTest, ARowSpooledBeforeRowsCarriedAnIdentityIsStoredOnce) {
  // The text of an earlier build: the row alone, known by its file's name;
  // and a mark table made without the row's id.
  {
    TQVDatabase database(path_);
    database.Exec("create table QVSPOOLED (SPOOLID varchar(80) primary key)");
  }
  ASSERT_TRUE(ForceDirectories(folder_));
  const std::string name = "000000000007-1-00000000.row";
  const std::string bytes = TQVEncrypt().EncryptString(TQVRowSpool::Serialize(Sale("2000")));
  ASSERT_TRUE(WriteFileAtomic(JoinPath(folder_, name), bytes, 0600));
  TQVRowSpool spool(folder_, ServerRowWriter());
  TQVDatabase database(path_);
  EXPECT_EQ(spool.Flush(database), 1);
  ASSERT_TRUE(WriteFileAtomic(JoinPath(folder_, name), bytes, 0600));
  EXPECT_EQ(spool.Flush(database), 0);
  EXPECT_EQ(Amounts(), std::vector<std::string>{"2000"});
  std::string qvid;
  EXPECT_TRUE(database.SpooledRowId(name, qvid));
}

TEST_F(RowSpoolTest, TheOutcomeIsSpooledBeforeTheWaitAndLaterOnesGoBehindAtOnce) {
  // The programs' own wait, long enough that a test would see it.
  const TQVRetryPolicy programWait{400, 50ms};
  TQVRowSpool spool(folder_, ServerRowWriter());
  testing::HeldDatabaseLock lock(path_);
  auto waiting = std::async(std::launch::async, [&] {
    TQVDatabase database(path_);
    database.SetRetryPolicy(programWait);
    std::string id;
    const TStoreOutcome outcome = StoreHostOutcome(database, Sale("2000"), ServerRowWriter(), spool, &id);
    return std::make_pair(outcome, id);
  });
  // The file is there while the wait runs: a kill now loses nothing.
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (spool.Empty() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(spool.Files().size(), 1u);
  // A second outcome meanwhile goes behind it without a wait of its own.
  {
    TQVDatabase database(path_);
    database.SetRetryPolicy(programWait);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(StoreHostOutcome(database, Sale("2100"), ServerRowWriter(), spool), TStoreOutcome::StoredLater);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
  }
  EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout);
  lock.Release();
  const auto [outcome, id] = waiting.get();
  // The lock went within the wait: the row is in, as if never spooled.
  EXPECT_EQ(outcome, TStoreOutcome::Stored);
  EXPECT_EQ(Amounts(), (std::vector<std::string>{"2000", "2100"}));
  EXPECT_EQ(id, "0");
  EXPECT_TRUE(spool.Empty());
}

}  // namespace
}  // namespace quorlen
