// The one rule of the writers of a row's notes and reversal state: a write
// goes only onto the row as its writer read it; a writer crossed by another
// reads again and works its change out from the row as it is now, and is
// held between its read and its write where a test asks.
#include "common/store/row_notes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/store/qv_database.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class RowNotesTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ForceDirectories(std::filesystem::path(TQVDatabase::GetDatabasePath()).parent_path()));
    TQVDatabase database;
    database.VerifyAndUpgrade();
    database.Exec("insert into QVTRANSACTION (QVID, DESCRIPTION, REVERSALNO) values (7, 'reason; reversal due', null)");
  }
  void TearDown() override {
    SetRowNotesHoldForTesting({});
    testing::TempRootTest::TearDown();
  }
  static TRowNotes Now() {
    TQVDatabase database;
    return ReadRowNotes(database, "7").value_or(TRowNotes{"<no row>", ""});
  }
};

TEST_F(RowNotesTest, AWriteGoesOnlyOntoTheRowAsItsWriterReadIt) {
  TQVDatabase database;
  const TRowNotes read{"reason; reversal due", ""};
  EXPECT_EQ(Now(), read);
  const struct {
    const char* name;
    TRowNotes read;
    bool written;
  } cases[] = {
      {"another description", {"reason; reversed", ""}, false},
      {"another claim", {"reason; reversal due", "1@2"}, false},
      {"as read", read, true},
      {"as read before the write above", read, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChangeRowNotes(database, "7", c.read, {"reason; reversal due", "claim"}), c.written);
  }
  EXPECT_EQ(Now(), (TRowNotes{"reason; reversal due", "claim"}));
  EXPECT_FALSE(ChangeRowNotes(database, "8", read, read));
}

// Another writer between the read and the write: the change is worked out
// again from what that writer left, never written over it.
TEST_F(RowNotesTest, ACrossedWriterReadsAgainAndKeepsTheOthersWords) {
  std::vector<std::string> held;
  SetRowNotesHoldForTesting([&](const char* step) {
    held.push_back(step);
    if (held.size() > 1) return;
    TQVDatabase other;
    ASSERT_TRUE(ChangeRowNotes(other, "7", {"reason; reversal due", ""}, {"reason; note; reversal due", "1@2"}));
  });
  TQVDatabase database;
  TRowNotes written;
  const TRowNotesWritten result = RewriteRowNotes(
      database, "7", kLateNoteWriter,
      [](const TRowNotes& now) { return std::optional<TRowNotes>(TRowNotes{now.Description + "; mine", now.ReversalNo}); },
      &written);
  EXPECT_EQ(result, TRowNotesWritten::Written);
  EXPECT_EQ(held, (std::vector<std::string>{kStepLateNoteRead, kStepLateNoteRead}));
  EXPECT_EQ(Now(), (TRowNotes{"reason; note; reversal due; mine", "1@2"}));
  EXPECT_EQ(written, Now());
  EXPECT_EQ(RewriteRowNotes(database, "7", kLateNoteWriter, [](const TRowNotes&) { return std::nullopt; }),
            TRowNotesWritten::LeftAsIs);
  EXPECT_EQ(RewriteRowNotes(database, "8", kLateNoteWriter, [](const TRowNotes& now) { return now; }),
            TRowNotesWritten::NoRow);
}

// A writer that another crosses every time gives up rather than loop.
TEST_F(RowNotesTest, AWriterCrossedEveryTimeGivesUp) {
  int crossings = 0;
  SetRowNotesHoldForTesting([&](const char*) {
    TQVDatabase other;
    other.Exec("update QVTRANSACTION set REVERSALNO = ? where QVID = 7", {std::to_string(++crossings)});
  });
  TQVDatabase database;
  EXPECT_EQ(RewriteRowNotes(database, "7", kReversalSettleWriter, [](const TRowNotes& now) { return now; }),
            TRowNotesWritten::Crossed);
  EXPECT_GT(crossings, 1);
}

// The table of writers names each once, each with an instant of its own.
TEST(RowNotesWriters, EachWriterHasAnInstantOfItsOwn) {
  std::set<std::string> steps;
  for (const TRowNotesWriter* writer : kRowNotesWriters) {
    EXPECT_TRUE(steps.insert(writer->HoldStep).second) << writer->Writer;
  }
  EXPECT_EQ(steps.size(), std::size(kRowNotesWriters));
}

}  // namespace
}  // namespace quorlen
