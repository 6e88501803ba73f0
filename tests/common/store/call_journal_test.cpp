// The journal of calls in flight: a call that ended in the process leaves no
// entry; one a crash left becomes a row of unknown outcome once, unless the
// call's own row went in (at once or through the spool) before the crash; one
// whose row waits in the spool or that no disk could keep is resolved while the
// program runs on (its own row found by its mark, or a row of unknown outcome),
// leaving the calls still in flight alone.
#include "common/store/call_journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/logged_text.h"
#include "platform/system_root.h"
#include "tests/support/audit_capture.h"
#include "tests/support/held_database_lock.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/fresh_database_test.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

class CallJournalTest : public testing::FreshDatabaseTest {
 protected:

  static TQVTransactionValues Request() { return JournalledSale(); }
  static TQVTransactionValues Answered() {
    TQVTransactionValues v = Request();
    v.RESULTCODE = "000";
    v.APPROVALCODE = "12345";
    return v;
  }

  std::vector<std::string> Results() { return Stored("RESULTCODE"); }

  const testing::NewInstallationKeyService keyService_;
  TCallJournal journal_{root_.File("Journal"), ServerRowWriter(), "KdrCom"};
  TQVRowSpool spool_{root_.File("Spool"), ServerRowWriter()};
  TQVRowSpool entries_{root_.File("Journal"), ServerRowWriter()};
};

TEST_F(CallJournalTest, ACallThatEndsInTheProcessLeavesNoEntry) {
  {
    TCallInFlight call(journal_, Request());
    EXPECT_EQ(entries_.Files().size(), 1u);
    TQVDatabase database(path_);
    EXPECT_EQ(StoreHostOutcome(database, Answered(), ServerRowWriter(), spool_), TStoreOutcome::Stored);
  }
  EXPECT_TRUE(entries_.Empty());
  TQVDatabase database(path_);
  EXPECT_EQ(journal_.Resolve(database, spool_, "Start"), 0);
  EXPECT_EQ(Results(), std::vector<std::string>{"000"});
}

TEST_F(CallJournalTest, AnEntryACrashLeftIsOneRowOfUnknownOutcome) {
  const testing::AuditCapture audit;
  (void)journal_.Begin(Request());  // the program ends during the call
  TQVDatabase database(path_);
  EXPECT_EQ(journal_.Resolve(database, spool_, "Start"), 1);
  EXPECT_EQ(journal_.Resolve(database, spool_, "Start"), 0);
  EXPECT_EQ(Results(), std::vector<std::string>{kOutcomeUnknownCode});
  EXPECT_TRUE(entries_.Empty());
  ASSERT_EQ(audit.Entries().size(), 1u);
  const std::string text = audit.Entries()[0].strings.at(3);
  EXPECT_NE(text.find("XXXXXXXXXXXX1111 - 1050"), std::string::npos) << text;
  EXPECT_EQ(text.find("4111111111111111"), std::string::npos) << text;
}

TEST_F(CallJournalTest, TheCallsOwnRowWinsWhetherStoredOrSpooledBeforeTheCrash) {
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "spooled" : "stored");
    TQVDatabase(path_).Exec("delete from QVTRANSACTION");
    const TQVRowSpool::TSpooled entry = journal_.Begin(Request());
    SetCallIdentity(entry.Identity);
    {
      std::unique_ptr<testing::HeldDatabaseLock> lock;
      if (locked) lock = std::make_unique<testing::HeldDatabaseLock>(path_);
      TQVDatabase database(path_);
      EXPECT_EQ(StoreHostOutcome(database, Answered(), ServerRowWriter(), spool_),
                locked ? TStoreOutcome::StoredLater : TStoreOutcome::Stored);
    }
    // The crash: the entry stays. The spool goes first, and the mark tells the call's row.
    TQVDatabase database(path_);
    EXPECT_EQ(journal_.Resolve(database, spool_, "Start"), 0);
    EXPECT_EQ(Results(), std::vector<std::string>{"000"});
    EXPECT_TRUE(entries_.Empty());
    EXPECT_TRUE(spool_.Empty());
  }
}

// The request line a call serves reaches its row's mark whichever way the
// row goes in: stored by the call, spooled and flushed, or kept as the row of
// unknown outcome of an entry a crash left. Only the line's first call takes
// it; a row without a line, or a database older than the marks, names none.
TEST_F(CallJournalTest, TheRequestLineOfACallFindsItsRowWhicheverWayTheRowWentIn) {
  enum TWay { kStored, kSpooled, kLeftByACrash };
  for (const TWay way : {kStored, kSpooled, kLeftByACrash}) {
    SCOPED_TRACE(way);
    const std::string line = "abc-def-" + std::string(1, static_cast<char>('a' + way));
    SetRequestLine(line);
    const TQVRowSpool::TSpooled entry = journal_.Begin(Request());
    EXPECT_EQ(RequestLineOf(entry.Identity), line);
    EXPECT_EQ(CurrentRequestLine(), "") << "taken by the line's first call";
    if (way != kLeftByACrash) {
      SetCallIdentity(entry.Identity);
      std::unique_ptr<testing::HeldDatabaseLock> lock;
      if (way == kSpooled) lock = std::make_unique<testing::HeldDatabaseLock>(path_);
      TQVDatabase database(path_);
      (void)StoreHostOutcome(database, Answered(), ServerRowWriter(), spool_);
    }
    TQVDatabase database(path_);
    (void)journal_.Resolve(database, spool_, "Start");
    std::string qvid;
    ASSERT_TRUE(database.RowOfRequestLine(line, qvid));
    database.Exec("select RESULTCODE from QVTRANSACTION where QVID = ?", {qvid});
    ASSERT_TRUE(database.Next());
    EXPECT_EQ(database.Column(1).AsString(), way == kLeftByACrash ? kOutcomeUnknownCode : "000");
  }
  // A call of no line.
  (void)journal_.Begin(Request());
  TQVDatabase database(path_);
  (void)journal_.Resolve(database, spool_, "Start");
  std::string qvid;
  for (const std::string line : {"", "abc", "abc-def", "abc-def-a-", "xyz-def-a", "def-a"}) {
    EXPECT_FALSE(database.RowOfRequestLine(line, qvid)) << line;
  }
  EXPECT_EQ(RequestLineOf(CallIdentityFor("")), "");
  EXPECT_EQ(RequestLineOf("abcdef"), "");
  // A database whose marks table does not exist yet.
  database.Exec("drop table QVSPOOLED");
  EXPECT_FALSE(database.RowOfRequestLine("abc-def-a", qvid));
}

// A server hands its whole identity over instead of the line, so that it
// knows the entry of its call: the entry and the row carry it as it stands,
// and it still names the line. Anything but an identity's form is a line.
TEST_F(CallJournalTest, AHandedIdentityIsTheEntrysOwnAndStillNamesItsLine) {
  for (const std::string& line : {std::string("abc-def-a"), std::string()}) {
    const std::string handed = HandedCallIdentity(line);
    EXPECT_EQ(RequestLineOf(handed), line);
    SetRequestLine(handed);
    const TQVRowSpool::TSpooled entry = journal_.Begin(Request());
    EXPECT_EQ(entry.Identity, handed);
    EXPECT_TRUE(journal_.Holds(handed));
    EXPECT_NE(CallIdentityFor(""), handed) << "each identity a new one";
  }
  // Not an identity's form: taken as a line behind an identity of its own.
  for (const std::string& line : {std::string("@abc"), std::string("ab@c@d"), std::string("ab1@c"),
                                  std::string("ab@c/d"), std::string("ab@c\nd"), std::string("ab@c") + '\0',
                                  "ab@" + std::string(600, 'c')}) {
    SCOPED_TRACE(line);
    const std::string identity = CallIdentityFor(line);
    EXPECT_NE(identity, line);
    EXPECT_EQ(RequestLineOf(identity), line);
  }
  EXPECT_FALSE(journal_.Holds("nosuchidentity@"));
}

// A sale journalled with the reversal that undoes it (its type in REVERSALNO)
// is left as a row that says the reversal is due; any other call's row says
// only that the program ended. The due type never reaches the row's own
// REVERSALNO, a column of the host's.
TEST_F(CallJournalTest, AnEntryOfASaleWithAReversalLeavesARowThatSaysItIsDue) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", EndedCallDescription()},
      {"1", EndedCallDescription(ReversalDueNote("1"))},
      {"2", EndedCallDescription(ReversalDueNote("2"))},
      {kTimeOutReversalDue, EndedCallDescription(ReversalDueNote(kTimeOutReversalDue))},
      {"7", EndedCallDescription()},
      {"TimeOut", EndedCallDescription()},
  };
  for (const auto& [type, description] : cases) {
    SCOPED_TRACE(type);
    TQVDatabase(path_).Exec("delete from QVTRANSACTION");
    TQVTransactionValues request = Request();
    request.REVERSALNO = type;
    (void)journal_.Begin(request);
    TQVDatabase database(path_);
    EXPECT_EQ(journal_.Resolve(database, spool_, "Start"), 1);
    database.Exec("select DESCRIPTION, ifnull(REVERSALNO, '') from QVTRANSACTION");
    ASSERT_TRUE(database.Next());
    EXPECT_EQ(database.Column(1).AsString(), description);
    EXPECT_EQ(database.Column(2).AsString(), "");
  }
  EXPECT_EQ(EndedCallDescription(ReversalDueNote("2")),
            "OUTCOME UNKNOWN - the program ended during the host call; AVS reversal due");
  EXPECT_EQ(EndedCallDescription(ReversalDueNote(kTimeOutReversalDue)),
            "OUTCOME UNKNOWN - the program ended during the host call; time-out reversal due");
}

TEST_F(CallJournalTest, ACallWhoseOutcomeCouldNotBeKeptIsResolvedWhileTheProgramRunsOn) {
  {
    TCallInFlight left(journal_, Request());
    left.Leave();  // neither stored nor spooled
  }
  EXPECT_TRUE(journal_.HasLeft());
  TCallInFlight inFlight(journal_, Request());  // another call, still with the host
  TQVDatabase database(path_);
  EXPECT_EQ(journal_.ResolveLeft(database, spool_, "Flush"), 1);
  EXPECT_EQ(journal_.ResolveLeft(database, spool_, "Flush"), 0);
  EXPECT_FALSE(journal_.HasLeft());
  EXPECT_EQ(Results(), std::vector<std::string>{kOutcomeUnknownCode});
  EXPECT_EQ(entries_.Files().size(), 1u) << "the call in flight keeps its entry";
}

// A call due a reversal should its end leave it unknown owes none once its
// host call ended in this process (the answer stands, or the reversal went).
TEST_F(CallJournalTest, ALeftCallOwesItsReversalOnlyWhenItsHostCallDidNotEnd) {
  for (const bool answered : {false, true}) {
    SCOPED_TRACE(answered);
    TQVDatabase(path_).Exec("delete from QVTRANSACTION");
    {
      TQVTransactionValues request = Request();
      request.REVERSALNO = kTimeOutReversalDue;
      TCallInFlight left(journal_, request);
      if (answered) left.Answered();
      left.Leave();
    }
    TQVDatabase database(path_);
    EXPECT_EQ(journal_.ResolveLeft(database, spool_, "Flush"), 1);
    database.Exec("select DESCRIPTION from QVTRANSACTION");
    ASSERT_TRUE(database.Next());
    EXPECT_EQ(database.Column(1).AsString(),
              answered ? EndedCallDescription() : EndedCallDescription(ReversalDueNote(kTimeOutReversalDue)));
  }
}

TEST_F(CallJournalTest, ALeftCallWaitsWhileTheDatabaseCannotTakeItsRow) {
  {
    TCallInFlight left(journal_, Request());
    left.Leave();
  }
  {
    testing::HeldDatabaseLock lock(path_);
    TQVDatabase database(path_);
    EXPECT_THROW((void)journal_.ResolveLeft(database, spool_, "Flush"), EQuorlenError);
  }
  EXPECT_TRUE(journal_.HasLeft());
  TQVDatabase database(path_);
  EXPECT_EQ(journal_.ResolveLeft(database, spool_, "Flush"), 1);
  EXPECT_EQ(Results(), std::vector<std::string>{kOutcomeUnknownCode});
  EXPECT_TRUE(entries_.Empty());
}

TEST_F(CallJournalTest, ACallWhoseRowWaitsInTheSpoolKeepsItsEntryUntilTheRowIsIn) {
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "its spool file cut" : "its spool file whole");
    TQVDatabase(path_).Exec("delete from QVTRANSACTION");
    {
      testing::HeldDatabaseLock lock(path_);
      TCallInFlight call(journal_, Request());
      TQVDatabase database(path_);
      EXPECT_EQ(StoreHostOutcome(database, Answered(), ServerRowWriter(), spool_), TStoreOutcome::StoredLater);
    }
    EXPECT_EQ(entries_.Files().size(), 1u);
    ASSERT_EQ(spool_.Files().size(), 1u);
    if (cut) {
      const std::string file = JoinPath(spool_.Folder(), spool_.Files()[0]);
      std::string bytes;
      ASSERT_TRUE(ReadWholeFile(file, bytes));
      ASSERT_TRUE(WriteFileAtomic(file, bytes.substr(0, bytes.size() / 2), 0600));
    }
    TQVDatabase database(path_);
    EXPECT_EQ(journal_.ResolveLeft(database, spool_, "Flush"), cut ? 1 : 0);
    EXPECT_EQ(Results(), std::vector<std::string>{cut ? kOutcomeUnknownCode : "000"});
    EXPECT_TRUE(entries_.Empty());
    EXPECT_TRUE(spool_.Empty());
    EXPECT_FALSE(journal_.HasLeft());
  }
}

TEST_F(CallJournalTest, EntriesAnEndedProgramLeftUnderALockAreResolvedWithTheNextCall) {
  (void)journal_.Begin(Request());  // the program ends during the call
  {
    testing::HeldDatabaseLock lock(path_);
    (void)spool_.Add(Answered());  // another call's row waits
    TQVDatabase database(path_);
    // At the start: no long wait for the lock, nothing resolved yet.
    EXPECT_EQ(journal_.Resolve(database, spool_, "Start"), 0);
  }
  EXPECT_TRUE(journal_.HasLeft());
  TQVDatabase database(path_);
  EXPECT_EQ(journal_.ResolveLeft(database, spool_, "Flush"), 1);
  EXPECT_EQ(Results(), (std::vector<std::string>{"000", kOutcomeUnknownCode}));
  EXPECT_TRUE(entries_.Empty());
}

// Entries cut or flipped between an end and the restart are set aside in
// the quarantine folder (as the spool's damaged files are), each named in an
// audit entry; a whole entry beside them still becomes its row.
TEST_F(CallJournalTest, AnEntryThatCannotBeReadIsSetAsideAndNamed) {
  const testing::AuditCapture audit;
  const std::string cut = journal_.Begin(Request()).Name;
  const std::string flipped = journal_.Begin(Request()).Name;
  (void)journal_.Begin(Request());
  const std::string folder = root_.File("Journal");
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(JoinPath(folder, cut), bytes));
  ASSERT_TRUE(WriteFileAtomic(JoinPath(folder, cut), bytes.substr(0, bytes.size() / 2), 0600));
  ASSERT_TRUE(ReadWholeFile(JoinPath(folder, flipped), bytes));
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
  ASSERT_TRUE(WriteFileAtomic(JoinPath(folder, flipped), bytes, 0600));

  TQVDatabase database(path_);
  EXPECT_EQ(journal_.Resolve(database, spool_, "Start"), 1);
  EXPECT_EQ(Results(), std::vector<std::string>{kOutcomeUnknownCode});
  EXPECT_TRUE(entries_.Empty());
  // Named to whoever keeps the calls of the entries set aside, once.
  std::vector<std::string> aside = journal_.TakeSetAside();
  std::sort(aside.begin(), aside.end());
  std::vector<std::string> damaged{cut, flipped};
  std::sort(damaged.begin(), damaged.end());
  EXPECT_EQ(aside, damaged);
  EXPECT_TRUE(journal_.TakeSetAside().empty());
  for (const std::string& name : {cut, flipped}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(FileExists(root_.File("Quarantine/" + name)));
    bool named = false;
    for (const auto& entry : audit.Entries()) {
      const std::string& text = entry.strings.at(3);
      named = named || (text.find("damaged journal entry") != std::string::npos &&
                        text.find(MaskedLogText(name)) != std::string::npos);
    }
    EXPECT_TRUE(named);
  }
}

// An entry whose amount reads as another (26.00 as 28.00) fails its
// checksum: set aside and named as a damaged one, never a row of that amount.
TEST_F(CallJournalTest, AnEntryWithAFlippedDigitIsSetAsideNotTakenAsTheTruth) {
  const testing::AuditCapture audit;
  TQVTransactionValues sale = Request();
  sale.AMT = "2600";  // hex 32363030
  const std::string name = journal_.Begin(sale).Name;
  const std::string path = JoinPath(root_.File("Journal"), name);
  std::string bytes, plain;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  ASSERT_TRUE(TQVEncrypt().TryDecryptString(bytes, plain));
  const std::size_t at = plain.find("AMT=32363030");
  ASSERT_NE(at, std::string::npos);
  plain.replace(at, 12, "AMT=32383030");
  ASSERT_TRUE(WriteFileAtomic(path, TQVEncrypt().EncryptString(plain), 0600));

  EXPECT_FALSE(journal_.Holds("anything"));
  TQVDatabase database(path_);
  EXPECT_EQ(journal_.Resolve(database, spool_, "Start"), 0);
  EXPECT_TRUE(Results().empty());
  EXPECT_EQ(journal_.TakeSetAside(), std::vector<std::string>{name});
  EXPECT_TRUE(FileExists(root_.File("Quarantine/" + name)));
  bool named = false;
  for (const auto& entry : audit.Entries()) {
    const std::string& text = entry.strings.at(3);
    named = named || (text.find("damaged journal entry") != std::string::npos &&
                        text.find(MaskedLogText(name)) != std::string::npos);
  }
  EXPECT_TRUE(named);
}

// An entry that cannot be read for want of the key (a key service silent
// past the wait) is whole: kept, never set aside as damaged, and read again
// by the next try once the key comes, whether the key stays away or comes
// right after the try's ask. A try asks a key service that gave no key once,
// not once more to look at the cipher: a silent one is waited for once a try.
TEST_F(CallJournalTest, AnEntryUnreadForWantOfTheKeyIsKeptAndReadAgain) {
  struct TKeyCase {
    const char* name;
    int failedAsks;  // before the key comes; -1: not during the try
    // A failed decryption gives back its input, as the link programs'
    // encryption library does, rather than nothing.
    bool handsBackInput;
    int entries;
  };
  const TKeyCase cases[] = {
      {"the key comes right after the try's ask", 1, false, 1},
      {"no key at all", -1, false, 1},
      {"no key at all, the library handing back its input", -1, true, 1},
      {"no key at all, three entries", -1, true, 3},
  };
  for (const TKeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    TQVDatabase(path_).Exec("delete from QVTRANSACTION");
    static int failing = 0;
    static int asksUnanswered = 0;
    static bool handsBack = false;
    handsBack = c.handsBackInput;
    // Each use of the cipher without the key is an ask of a silent service.
    TQVRowWriter writer = ServerRowWriter();
    writer.Encrypt = [](const std::string& plain, std::string& encrypted) {
      if (failing != 0) {
        if (failing > 0) --failing;
        ++asksUnanswered;
        return false;
      }
      encrypted = TQVEncrypt().EncryptString(plain);
      return !encrypted.empty();
    };
    writer.Decrypt = [](const std::string& encrypted, std::string& plain) {
      if (failing != 0) {
        if (failing > 0) --failing;
        ++asksUnanswered;
        if (handsBack) plain = encrypted;
        return handsBack;
      }
      return TQVEncrypt().TryDecryptString(encrypted, plain);
    };
    TCallJournal journal(root_.File("Journal"), writer, "KdrCom");
    std::vector<std::string> names;
    for (int i = 0; i < c.entries; ++i) names.push_back(journal.Begin(Request()).Name);
    failing = c.failedAsks;
    asksUnanswered = 0;
    TQVDatabase database(path_);
    EXPECT_EQ(journal.Resolve(database, spool_, "Start"), 0);
    EXPECT_EQ(asksUnanswered, 1);
    // The server's look at whether the journal may hold a call asks once too.
    asksUnanswered = 0;
    if (c.failedAsks < 0) {
      EXPECT_TRUE(journal.Holds("an identity of no entry"));
      EXPECT_EQ(asksUnanswered, 1);
    }
    EXPECT_TRUE(journal.TakeSetAside().empty());
    for (const std::string& name : names) {
      EXPECT_FALSE(FileExists(root_.File("Quarantine/" + name)));
      EXPECT_TRUE(FileExists(JoinPath(root_.File("Journal"), name)));
    }
    EXPECT_TRUE(Results().empty());
    EXPECT_TRUE(journal.HasLeft());
    failing = 0;
    EXPECT_EQ(journal.ResolveLeft(database, spool_, "Retry"), c.entries);
    EXPECT_EQ(Results(), std::vector<std::string>(static_cast<std::size_t>(c.entries), kOutcomeUnknownCode));
    EXPECT_TRUE(entries_.Empty());
  }
}

// A journal that cannot be written declines the call; the audit tells once
// per episode, and an entry written again ends the episode.
TEST_F(CallJournalTest, AJournalThatCannotBeWrittenIsAuditedOncePerEpisode) {
  const testing::AuditCapture audit;
  const std::string blocker = root_.File("Blocked");
  ASSERT_TRUE(WriteFileAtomic(blocker, "a file where the folder should be", 0600));
  TCallJournal blocked{blocker + "/Journal", ServerRowWriter(), "KdrCom"};
  for (int call = 0; call < 3; ++call) {
    std::optional<TCallInFlight> inFlight;
    EXPECT_FALSE(BeginJournalledCall(blocked, inFlight, Request(), "Sale"));
    EXPECT_FALSE(inFlight.has_value());
  }
  ASSERT_EQ(audit.Entries().size(), 1u);
  const std::string text = audit.Entries()[0].strings.at(3);
  EXPECT_NE(text.find(kNotJournalledText), std::string::npos) << text;
  EXPECT_NE(text.find("XXXXXXXXXXXX1111 - 1050"), std::string::npos) << text;
  EXPECT_EQ(text.find("4111111111111111"), std::string::npos) << text;

  // Room again: the next failure is a new episode.
  ASSERT_EQ(::unlink(blocker.c_str()), 0);
  {
    std::optional<TCallInFlight> inFlight;
    EXPECT_TRUE(BeginJournalledCall(blocked, inFlight, Request(), "Sale"));
  }
  ASSERT_EQ(std::system(("rm -rf '" + blocker + "'").c_str()), 0);
  ASSERT_TRUE(WriteFileAtomic(blocker, "blocked again", 0600));
  std::optional<TCallInFlight> inFlight;
  EXPECT_FALSE(BeginJournalledCall(blocked, inFlight, Request(), "Sale"));
  EXPECT_EQ(audit.Entries().size(), 2u);
}

}  // namespace
}  // namespace quorlen
