// The marks of late reads a killed link program left: a row whose reversal
// was answered is made due again once, saying why; a row that notes the late
// answer, or whose reversal is still due, is left as it is; a mark of a
// program that runs stays; a file that is no mark of ours changes nothing.
#include "common/store/late_read_marks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/reversal_notes.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

const std::string kReason = "OUTCOME UNKNOWN - no usable answer from the host";

TEST(LateReadMarks, ARowWhoseReversalWasAnsweredIsMadeDueAgainOnce) {
  const std::string again = "; " + ReversedNote() + "; " + LateApprovalPossibleNote() + "; " + ReversalDueNote("1");
  const std::string longReason = "OUTCOME UNKNOWN - " + std::string(90, 'x');
  // Whether the row is made due again; the reason shortened where a phrase
  // ends, never a note.
  const struct {
    const char* name;
    TRowNotes row;
    bool again;
  } cases[] = {
      {"reversed", {kReason + "; " + ReversedNote(), "answered@5"}, true},
      {"reversed, a long reason", {longReason + "; " + ReversedNote(), "answered@5"}, true},
      {"still due", {kReason + "; " + ReversalDueNote("1"), ""}, false},
      {"claimed", {kReason + "; " + ReversalDueNote("1"), "1@2"}, false},
      {"declined", {kReason + "; " + ReversalDeclinedNote("051"), ""}, false},
      {"the late answer noted after it",
       {kReason + "; " + ReversedNote() + "; " + AfterReversalNote("host approved late (123456)") + "; " +
            ReversedNote(),
        "answered@9"},
       false},
      {"the late answer noted before it", {kReason + "; host approved late (123456); " + ReversedNote(), ""}, false},
      {"taken already", {kReason + again.substr(0, again.rfind("; ")) + "; " + ReversedNote(), "answered@9"}, false},
      {"no notes", {kReason, ""}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TRowNotes> next = WithLateApprovalPossible(c.row, "1");
    ASSERT_EQ(next.has_value(), c.again);
    if (!next) continue;
    EXPECT_TRUE(next->Description.starts_with("OUTCOME UNKNOWN")) << next->Description;
    EXPECT_TRUE(next->Description.ends_with(again)) << next->Description;
    EXPECT_LE(next->Description.size(), kQVDescriptionWidth);
    EXPECT_EQ(next->ReversalNo, "");
    EXPECT_EQ(ReadReversalNote(next->Description).State, TReversalState::Due);
  }
}

class LateReadMarksTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ForceDirectories(std::filesystem::path(TQVDatabase::GetDatabasePath()).parent_path()));
    TQVDatabase database;
    database.VerifyAndUpgrade();
    database.Exec("create table if not exists QVSPOOLED (SPOOLID varchar(80) primary key, QVID integer)");
    database.Exec("insert into QVTRANSACTION (QVID, DESCRIPTION, REVERSALNO) values (7, ?, 'answered@5')",
                  {kReason + "; " + ReversedNote()});
    database.Exec("insert into QVSPOOLED (SPOOLID, QVID) values ('call-7@AB', 7)");
    folder_ = root_.File("marks");
    ASSERT_TRUE(ForceDirectories(folder_));
  }
  std::string Row() {
    TQVDatabase database;
    return ReadRowNotes(database, "7").value_or(TRowNotes{"<no row>", ""}).Description;
  }
  // A mark as a program whose id is `pid` would have left it.
  void Leave(const std::string& name, const std::string& text, unsigned mode = 0600) {
    const std::string path = JoinPath(folder_, name);
    std::ofstream(path) << text;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  std::size_t Files() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) ++n;
    return n;
  }
  std::string folder_;
};

// "call-7@AB" in hex.
const std::string kName = "63616c6c2d37404142.lateread";
// No program runs under this id.
const std::string kEnded = "999999998@1\n1\n";

TEST_F(LateReadMarksTest, AMarkAProgramThatEndedLeftMakesItsRowDueOnceAndGoes) {
  Leave(kName, kEnded);
  TQVDatabase database;
  EXPECT_EQ(TakeLeftLateReadMarks(database, folder_).size(), 1u);
  EXPECT_TRUE(Row().ends_with("; " + ReversedNote() + "; " + LateApprovalPossibleNote() + "; " +
                              ReversalDueNote("1")))
      << Row();
  EXPECT_EQ(Files(), 0u);
  // The same mark again (a kill between the row's write and the mark's removal): the row says it was taken.
  Leave(kName, kEnded);
  const std::string before = Row();
  EXPECT_TRUE(TakeLeftLateReadMarks(database, folder_).empty());
  EXPECT_EQ(Row(), before);
  EXPECT_EQ(Files(), 0u);
}

TEST_F(LateReadMarksTest, AMarkOfThisProgramStaysUntilItsReadEnds) {
  ASSERT_TRUE(OpenLateReadMark(folder_, "call-7@AB", "1"));
  TQVDatabase database;
  EXPECT_TRUE(TakeLeftLateReadMarks(database, folder_).empty());
  EXPECT_EQ(Files(), 1u);
  CloseLateReadMark(folder_, "call-7@AB");
  EXPECT_EQ(Files(), 0u);
  EXPECT_EQ(Row(), kReason + "; " + ReversedNote());
}

// Files that are no mark of ours, or marks that cannot be read: the row stays as it is.
TEST_F(LateReadMarksTest, WhatIsNoMarkChangesNoRow) {
  const struct {
    const char* name;
    std::string file;
    std::string text;
    unsigned mode;
  } hostile[] = {
      {"another suffix", "63616c6c2d37404142.row", kEnded, 0600},
      {"no identity", ".lateread", kEnded, 0600},
      {"odd hex", "63616c6c2d3740414.lateread", kEnded, 0600},
      {"capital hex", "63616C6C2D37404142.lateread", kEnded, 0600},
      {"a NUL in the identity", "63616c6c002d37404142.lateread", kEnded, 0600},
      {"no line end", kName, "999999998@1", 0600},
      {"empty", kName, "", 0600},
      {"oversize", kName, std::string(4096, '9') + "\n1\n", 0600},
      {"a row no call names", "63616c6c2d38404142.lateread", kEnded, 0600},
  };
  TQVDatabase database;
  for (const auto& c : hostile) {
    SCOPED_TRACE(c.name);
    Leave(c.file, c.text, c.mode);
    EXPECT_TRUE(TakeLeftLateReadMarks(database, folder_).empty());
    EXPECT_EQ(Row(), kReason + "; " + ReversedNote());
    std::filesystem::remove(JoinPath(folder_, c.file));
  }
}

}  // namespace
}  // namespace quorlen
