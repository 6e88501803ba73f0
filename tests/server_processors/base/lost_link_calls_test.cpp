// The server's copy of a call a link server ended in lives on disk from the
// moment the server sees the call end until the call's row is in: whatever
// the link server's journal entry became (whole, unreadable, gone, its row
// already stored), the copy is settled by what is on disk alone, as after a
// restart of the server, and a copy that cannot be read is set aside, never
// taken as the truth.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/store/call_journal.h"
#include "common/store/link_row_writers.h"
#include "common/store/qv_database.h"
#include "common/store/row_spool.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/system_root.h"
#include "server/processors/base/lost_link_calls.h"
#include "tests/support/audit_capture.h"
#include "tests/support/held_database_lock.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCard = "4111111111111111";

std::vector<std::filesystem::path> FilesIn(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(MapPath(folder), error)) {
    if (entry.is_regular_file() && entry.path().extension() == ".row") files.push_back(entry.path());
  }
  return files;
}

void Flip(const std::filesystem::path& file) {
  std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
  bytes.seekg(8);
  const char c = static_cast<char>(bytes.get());
  bytes.seekp(8);
  bytes.put(c == 'A' ? 'B' : 'A');
}

class LostLinkCallsTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    testing::TempRootTest::SetUp();
    previous_ = TQVDatabase::DefaultRetryPolicy();
    TQVDatabase::SetDefaultRetryPolicy({4, 5ms});
    ASSERT_TRUE(ForceDirectories(std::filesystem::path(TQVDatabase::GetDatabasePath()).parent_path()));
    TQVDatabase().VerifyAndUpgrade();
  }
  void TearDown() override {
    TQVDatabase::SetDefaultRetryPolicy(previous_);
    testing::TempRootTest::TearDown();
  }

  // A sale through KdrCom that KdrCom takes back when its outcome is unknown.
  static TQVTransactionValues Sale() {
    TQVTransactionValues v;
    v.QVPROCESSOR = "1";
    v.TRANTYPE = "1";
    v.ACCOUNT = kCard;
    v.ACCOUNTX = "XXXXXXXXXXXX1111";
    v.AMT = "1050";
    v.REVERSALNO = "2";
    return v;
  }

  // KdrCom's journal entry of a call under `identity`.
  static void JournalEntry(const std::string& identity) {
    TCallJournal journal = LinkServerJournal(TLinkServer::KdrCom, EventSourceServer);
    SetRequestLine(identity);
    (void)journal.Begin(Sale());
    SetRequestLine({});
  }

  static int Settle() {
    TCallJournal journal = LinkServerJournal(TLinkServer::KdrCom, EventSourceServer);
    return SettleLostLinkCalls(TLinkServer::KdrCom, journal);
  }

  static std::vector<std::string> Rows() {
    TQVDatabase database;
    database.Exec("select RESULTCODE || '/' || AMT || '/' || DESCRIPTION from QVTRANSACTION order by QVID");
    std::vector<std::string> rows;
    while (database.Next()) rows.push_back(database.Column(1).AsString());
    return rows;
  }

  const std::string copies_ = "C:\\Quorlen\\Lost calls\\KdrCom";
  const std::string unknownRow_ = "UNK/1050/" + EndedCallDescription(ReversalDueNote("2"));
  TQVRetryPolicy previous_;
  const testing::NewInstallationKeyService keyService_;
};

TEST_F(LostLinkCallsTest, TheCopyIsOnDiskUntilTheRowIsInWhateverTheEntryBecame) {
  enum class TEntry { Whole, Unreadable, Gone, RowIn };
  const struct Case {
    const char* name;
    const char* line;  // the request line the call served
    TEntry entry;
    bool copyStays;
    std::vector<std::string> rows;
  } cases[] = {
      // The link server's recovery makes the row from its entry: the copy waits for it.
      {"entry whole", "abc-def-a", TEntry::Whole, true, {}},
      {"entry unreadable", "abc-def-b", TEntry::Unreadable, false, {unknownRow_}},
      {"entry gone", "abc-def-c", TEntry::Gone, false, {unknownRow_}},
      // The call's own row, stored under its identity, wins: nothing more is stored.
      {"row in", "abc-def-d", TEntry::RowIn, false, {"000/1050/AP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(MapPath("C:\\TWL\\Journal"));
    TQVDatabase().Exec("delete from QVTRANSACTION");
    const std::string identity = HandedCallIdentity(c.line);
    if (c.entry != TEntry::Gone) JournalEntry(identity);
    if (c.entry == TEntry::Unreadable) Flip(FilesIn("C:\\TWL\\Journal").at(0));
    if (c.entry == TEntry::RowIn) {
      TQVTransactionValues row = Sale();
      row.RESULTCODE = "000";
      row.DESCRIPTION = "AP";
      row.REVERSALNO.clear();
      ASSERT_TRUE(TQVDatabase().InsertSpooledTransaction(row, LinkRowWriter(TLinkServer::KdrCom), identity));
    }
    NoteLostLinkCall(TLinkServer::KdrCom, identity, Sale(), "CCPurchaseReq");
    const std::vector<std::filesystem::path> written = FilesIn(copies_);
    ASSERT_EQ(written.size(), 1u);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(written[0].string(), bytes));
    EXPECT_EQ(bytes.find(kCard), std::string::npos) << "the copy keeps the card in clear";

    (void)Settle();
    EXPECT_EQ(FilesIn(copies_).size(), c.copyStays ? 1u : 0u);
    EXPECT_EQ(HasLostLinkCalls(TLinkServer::KdrCom), c.copyStays);
    EXPECT_EQ(Rows(), c.rows);
    // Settled once: a second settle stores nothing more.
    (void)Settle();
    EXPECT_EQ(Rows(), c.rows);
    if (c.copyStays) {
      // The entry resolved (here: gone with no row, as after a failed
      // recovery) lets the copy become the row.
      std::filesystem::remove_all(MapPath("C:\\TWL\\Journal"));
      (void)Settle();
      EXPECT_EQ(Rows(), std::vector<std::string>{unknownRow_});
      EXPECT_FALSE(HasLostLinkCalls(TLinkServer::KdrCom));
    }
  }
}

TEST_F(LostLinkCallsTest, ADatabaseThatKeepsRowsOutLeavesTheCopyForTheNextTry) {
  const std::string identity = HandedCallIdentity("abc-def-e");
  NoteLostLinkCall(TLinkServer::KdrCom, identity, Sale(), "CCPurchaseReq");
  {
    testing::HeldDatabaseLock lock(TQVDatabase::GetDatabasePath());
    EXPECT_EQ(Settle(), 0);
    EXPECT_EQ(FilesIn(copies_).size(), 1u);
  }
  EXPECT_EQ(Settle(), 1);
  EXPECT_EQ(Rows(), std::vector<std::string>{unknownRow_});
  EXPECT_TRUE(FilesIn(copies_).empty());
}

TEST_F(LostLinkCallsTest, ACopyThatCannotBeReadIsSetAsideNotTakenAsTheTruth) {
  NoteLostLinkCall(TLinkServer::KdrCom, HandedCallIdentity("abc-def-f"), Sale(), "CCPurchaseReq");
  const std::vector<std::filesystem::path> written = FilesIn(copies_);
  ASSERT_EQ(written.size(), 1u);
  Flip(written[0]);
  EXPECT_EQ(Settle(), 0);
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(FilesIn(copies_).empty());
  EXPECT_EQ(FilesIn("C:\\Quorlen\\Lost calls\\Quarantine").size(), 1u);
}

// Both accounts of a call damaged (the link server's entry and the server's
// copy): the audit still names the masked card and the amount, so that the
// owner can look for the charge on the processor's statement.
TEST_F(LostLinkCallsTest, BothCopiesDamagedStillNameTheCardAndAmountInTheAudit) {
  const testing::AuditCapture audit;
  const std::string identity = HandedCallIdentity("abc-def-a");
  JournalEntry(identity);
  NoteLostLinkCall(TLinkServer::KdrCom, identity, Sale(), "CCPurchaseReq");
  const std::string journal = JournalFolderOf(LinkServerFolder(TLinkServer::KdrCom));
  ASSERT_EQ(FilesIn(journal).size(), 1u);
  ASSERT_EQ(FilesIn(copies_).size(), 1u);
  for (const auto& folder : {copies_, journal}) Flip(FilesIn(folder).front());
  EXPECT_EQ(Settle(), 0);
  EXPECT_TRUE(Rows().empty());
  bool named = false;
  for (const TEventLogEntry& entry : audit.Entries()) {
    for (const std::string& text : entry.strings) {
      named = named || (text.find("damaged copy") != std::string::npos &&
                        text.find("XXXXXXXXXXXX1111 - 1050") != std::string::npos);
    }
  }
  EXPECT_TRUE(named);
}

// The link server's own restart may set its damaged entry aside before the
// server settles the copy: the trace and audit point to the quarantine folder
// instead of calling the entry missing. An entry set aside before the call
// (an earlier day's) is not taken for it.
TEST_F(LostLinkCallsTest, AnEntryTheLinkServerSetAsideIsNamedSoNotMissing) {
  const std::string journal = JournalFolderOf(LinkServerFolder(TLinkServer::KdrCom));
  const std::string quarantine = QuarantineFolderOf(journal);
  const struct Case {
    const char* name;
    bool earlierSetAside;  // an older damaged entry waits in the quarantine folder
    bool entrySetAside;    // the call's entry set aside after its copy was written
    const char* says;
  } cases[] = {
      {"entry gone", false, false, "is missing"},
      {"older entry only", true, false, "is missing"},
      {"entry set aside", false, true, "was set aside as damaged by KdrCom's restart (look in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(MapPath(journal));
    std::filesystem::remove_all(MapPath(quarantine));
    TQVDatabase().Exec("delete from QVTRANSACTION");
    const testing::AuditCapture audit;
    // KdrCom's restart, in a process of its own: the server's journal
    // object never hears of what it set aside.
    const auto setAsideByLinkServer = [&] {
      Flip(FilesIn(journal).at(0));
      const TQVRowSpool entries(MapPath(journal), LinkRowWriter(TLinkServer::KdrCom));
      ASSERT_TRUE(entries.SetAsideDamaged(FilesIn(journal).at(0).filename().string(), "test", "journal entry"));
    };
    if (c.earlierSetAside) {
      JournalEntry(HandedCallIdentity("abc-def-x"));
      setAsideByLinkServer();
      // Past the file system's clock step: the call comes later.
      std::this_thread::sleep_for(50ms);
    }
    const std::string identity = HandedCallIdentity("abc-def-g");
    if (c.entrySetAside) JournalEntry(identity);
    NoteLostLinkCall(TLinkServer::KdrCom, identity, Sale(), "CCPurchaseReq");
    if (c.entrySetAside) setAsideByLinkServer();
    EXPECT_EQ(Settle(), 1);
    EXPECT_EQ(Rows(), std::vector<std::string>{unknownRow_});
    bool said = false;
    for (const TEventLogEntry& entry : audit.Entries()) {
      for (const std::string& text : entry.strings) {
        said = said || (text.find(std::string("journal entry of the call ") + c.says) != std::string::npos &&
                        (!c.entrySetAside || text.find(MapPath(quarantine)) != std::string::npos));
      }
    }
    EXPECT_TRUE(said);
  }
}

}  // namespace
}  // namespace quorlen
