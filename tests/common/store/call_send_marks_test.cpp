// A link program's journal tells a call that never began to go from one that
// did: its entry carries a mark that the request has not gone until the mark
// is taken away, on disk, before the first byte. A program that ended at
// each instant of a call leaves, once resolved: no row and "not sent" before
// the mark went, the row of unknown outcome (with its reversal due) after.
// An entry without a mark (a journal without them, an earlier version's)
// counts as sent.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/store/call_journal.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/system_root.h"
#include "tests/support/fresh_database_test.h"
#include "tests/support/new_installation_key_service.h"

namespace quorlen {
namespace {

// Where the program that made the call ended.
enum class TEnd { BeforeTheMark, AfterTheMark, WithoutMarks };

struct TMarkCase {
  const char* name;
  TEnd end;
  bool neverSent;       // what the server reads of the entry
  bool unknownRow;      // what the entry becomes when resolved
};

const TMarkCase kMarkCases[] = {
    {"request read, its first byte not gone", TEnd::BeforeTheMark, true, false},
    {"first byte about to go", TEnd::AfterTheMark, false, true},
    {"journal without marks", TEnd::WithoutMarks, false, true},
};

class CallSendMarksTest : public testing::FreshDatabaseTest {
 protected:
  static TQVTransactionValues Sale() { return JournalledSale("2"); }
  // The entries and marks in the journal's folder (its sequence file aside).
  std::vector<std::string> FolderFiles() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(root_.File("Journal"), error)) {
      const std::string extension = item.path().extension();
      if (extension == ".row" || extension == ".unsent") names.push_back(item.path().filename());
    }
    return names;
  }

  const testing::NewInstallationKeyService keyService_;
  TCallJournal marked_{root_.File("Journal"), ServerRowWriter(), "KdrCom", TSendMarks::Kept};
  TCallJournal unmarked_{root_.File("Journal"), ServerRowWriter(), "KdrCom"};
  TQVRowSpool spool_{root_.File("Spool"), ServerRowWriter()};
};

TEST_F(CallSendMarksTest, AProgramEndedAtEachInstantOfACallLeavesWhatItsMarkSays) {
  for (const TMarkCase& c : kMarkCases) {
    SCOPED_TRACE(c.name);
    TQVDatabase(path_).Exec("delete from QVTRANSACTION");
    TCallJournal& journal = c.end == TEnd::WithoutMarks ? unmarked_ : marked_;
    const TQVRowSpool::TSpooled entry = journal.Begin(Sale());
    if (c.end == TEnd::AfterTheMark) {
      ASSERT_TRUE(journal.MarkSending(entry.Name));
    }
    // The program ends here; the server and the next start read its journal.
    const TCallJournal reader(root_.File("Journal"), ServerRowWriter(), "Quorlen Server");
    EXPECT_EQ(reader.NeverSent(entry.Identity), c.neverSent);
    TQVDatabase database(path_);
    EXPECT_EQ(journal.Resolve(database, spool_, "Start"), c.unknownRow ? 1 : 0);
    const std::vector<std::string> rows = Stored("DESCRIPTION");
    if (c.unknownRow) {
      EXPECT_EQ(rows, std::vector<std::string>{EndedCallDescription(ReversalDueNote("2"))});
    } else {
      EXPECT_TRUE(rows.empty());
    }
    EXPECT_TRUE(FolderFiles().empty()) << "nothing of the call stays in the journal";
  }
}

TEST_F(CallSendMarksTest, ACallThatEndsInTheProcessTakesItsMarkWithItsEntry) {
  for (const bool went : {false, true}) {
    SCOPED_TRACE(went);
    {
      TCallInFlight call(marked_, Sale());
      EXPECT_EQ(FolderFiles().size(), 2u) << "the entry and its mark";
      if (went) {
        ASSERT_TRUE(marked_.MarkSending(call.EntryName()));
      }
      EXPECT_EQ(FolderFiles().size(), went ? 1u : 2u);
    }
    EXPECT_TRUE(FolderFiles().empty());
  }
}

// A mark whose entry is gone (the program ended between writing the two, or
// a hand removed the entry) says nothing of any call and goes at the start;
// an identity no entry carries, or an empty one, is never "not sent".
TEST_F(CallSendMarksTest, AMarkWithoutItsEntryIsRemovedAndTellsNothing) {
  const TQVRowSpool::TSpooled entry = marked_.Begin(Sale());
  ASSERT_EQ(::unlink((root_.File("Journal") + "/" + entry.Name).c_str()), 0);
  EXPECT_FALSE(marked_.NeverSent(entry.Identity));
  EXPECT_FALSE(marked_.NeverSent(""));
  EXPECT_FALSE(marked_.NeverSent("NoSuchIdentity"));
  TQVDatabase database(path_);
  EXPECT_EQ(marked_.Resolve(database, spool_, "Start"), 0);
  EXPECT_TRUE(FolderFiles().empty());
  EXPECT_TRUE(Stored("QVID").empty());
}

// An entry that does not read (cut, flipped) cannot say it never went: it
// is set aside as damaged, never let go as "not sent".
TEST_F(CallSendMarksTest, ADamagedEntryWithItsMarkIsNeverTakenAsNotSent) {
  const TQVRowSpool::TSpooled entry = marked_.Begin(Sale());
  const std::string path = root_.File("Journal") + "/" + entry.Name;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  ASSERT_TRUE(WriteFileAtomic(path, bytes.substr(0, bytes.size() / 2)));
  EXPECT_FALSE(marked_.NeverSent(entry.Identity));
  TQVDatabase database(path_);
  (void)marked_.Resolve(database, spool_, "Start");
  EXPECT_EQ(marked_.TakeSetAside(), std::vector<std::string>{entry.Name});
}

// The journal's folder is the group's: a mark counts only as the program
// made it. Whatever else stands under a mark's name (another user's file, a
// link to a mark, a second name of one, another entry's mark moved there, a
// mark readable by others or of an earlier build) leaves the call "sent":
// its row says the outcome is unknown, never "not sent" with no row.
TEST_F(CallSendMarksTest, AMarkCountsOnlyAsTheProgramMadeIt) {
  const std::string folder = root_.File("Journal");
  const auto markOf = [&](const std::string& entry) {
    return folder + "/" + entry.substr(0, entry.size() - 4) + ".unsent";
  };
  struct TForgery {
    const char* name;
    // Puts the forged mark beside `entry` (its own mark already taken away);
    // `other` is a second entry whose genuine mark stands.
    std::function<void(const std::string& entry, const std::string& other)> make;
    bool counts;
  };
  const TForgery forgeries[] = {
      {"the program's own mark", [&](const std::string& entry, const std::string&) {
         ASSERT_TRUE(WriteFileAtomic(markOf(entry), entry, 0600));
       }, true},
      {"made by another user", [&](const std::string& entry, const std::string&) {
         ASSERT_TRUE(WriteFileAtomic(markOf(entry), entry, 0600));
         ASSERT_EQ(::lchown(markOf(entry).c_str(), 65534, 65534), 0);
       }, false},
      {"a link to another entry's mark", [&](const std::string& entry, const std::string& other) {
         ASSERT_EQ(::symlink(markOf(other).c_str(), markOf(entry).c_str()), 0);
       }, false},
      {"a second name of another entry's mark", [&](const std::string& entry, const std::string& other) {
         ASSERT_EQ(::link(markOf(other).c_str(), markOf(entry).c_str()), 0);
       }, false},
      {"another entry's mark moved beside it", [&](const std::string& entry, const std::string& other) {
         ASSERT_EQ(::rename(markOf(other).c_str(), markOf(entry).c_str()), 0);
       }, false},
      {"readable by the group", [&](const std::string& entry, const std::string&) {
         ASSERT_TRUE(WriteFileAtomic(markOf(entry), entry, 0660));
       }, false},
      {"empty, as earlier builds left one", [&](const std::string& entry, const std::string&) {
         ASSERT_TRUE(WriteFileAtomic(markOf(entry), "", 0600));
       }, false},
      {"a FIFO", [&](const std::string& entry, const std::string&) {
         ASSERT_EQ(::mkfifo(markOf(entry).c_str(), 0600), 0);
       }, false},
  };
  for (const TForgery& forgery : forgeries) {
    SCOPED_TRACE(forgery.name);
    TQVDatabase(path_).Exec("delete from QVTRANSACTION");
    const TQVRowSpool::TSpooled entry = marked_.Begin(Sale());
    const TQVRowSpool::TSpooled other = marked_.Begin(Sale());
    ASSERT_TRUE(marked_.MarkSending(entry.Name));
    forgery.make(entry.Name, other.Name);
    const TCallJournal reader(folder, ServerRowWriter(), "Quorlen Server");
    EXPECT_EQ(reader.NeverSent(entry.Identity), forgery.counts);
    ASSERT_TRUE(marked_.MarkSending(other.Name));
    (void)::unlink(markOf(other.Name).c_str());
    TQVDatabase database(path_);
    EXPECT_EQ(marked_.Resolve(database, spool_, "Start"), forgery.counts ? 1 : 2);
    (void)::unlink(markOf(entry.Name).c_str());
    EXPECT_TRUE(FolderFiles().empty());
  }
}

TEST_F(CallSendMarksTest, AJournalWithoutMarksWritesNoneAndMarksAtOnce) {
  const TQVRowSpool::TSpooled entry = unmarked_.Begin(Sale());
  EXPECT_EQ(FolderFiles(), std::vector<std::string>{entry.Name});
  EXPECT_TRUE(unmarked_.MarkSending(entry.Name));
  EXPECT_FALSE(unmarked_.NeverSent(entry.Identity));
}

}  // namespace
}  // namespace quorlen
