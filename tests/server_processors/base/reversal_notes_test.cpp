// What came of the reversal of a sale of unknown outcome, written on its row:
// the row of the call is found by the call's mark, and its note changes only
// while it still says the reversal is due, the reason in front kept.
#include "server/processors/base/reversal_notes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/store/call_journal.h"
#include "common/store/link_row_writers.h"
#include "common/store/qv_database.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/system_root.h"
#include "tests/support/no_key_service.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class ReversalNotesTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    testing::TempRootTest::SetUp();
    ASSERT_TRUE(ForceDirectories(std::filesystem::path(TQVDatabase::GetDatabasePath()).parent_path()));
    TQVDatabase().VerifyAndUpgrade();
  }

  // Stores a row of the processor and gives its id.
  static std::string Store(const std::string& processor, const std::string& result, const std::string& reason) {
    TQVTransactionValues v;
    v.QVPROCESSOR = processor;
    v.TRANTYPE = "1";
    v.ACCOUNT = "4111111111111111";
    v.ACCOUNTX = "XXXXXXXXXXXX1111";
    v.AMT = "1050";
    v.RESULTCODE = result;
    if (result == kOutcomeUnknownCode) v = UnknownOutcomeRow(v, reason);
    TQVDatabase database;
    EXPECT_TRUE(database.InsertTransaction(
        v, LinkRowWriter(processor == "3" ? TLinkServer::FennickCom : TLinkServer::KdrCom)));
    database.Exec("select max(QVID) from QVTRANSACTION");
    return database.Next() ? database.Column(1).AsString() : "";
  }

  static std::string Description(const std::string& qvid) {
    TQVDatabase database;
    database.Exec("select DESCRIPTION from QVTRANSACTION where QVID = ?", {qvid});
    return database.Next() ? database.Column(1).AsString() : "<no row>";
  }

  const testing::NoKeyService noKeyService_;
};

TEST_F(ReversalNotesTest, TheRowOfTheCallIsTheNewestOfUnknownOutcomeAfterItsMark) {
  const std::string before = Store("1", kOutcomeUnknownCode, "earlier");
  EXPECT_EQ(UnknownOutcomeRowAfter(1, std::stoll(before)), "");
  (void)Store("1", "000", "");
  const std::string call = Store("1", kOutcomeUnknownCode, "no usable answer");
  (void)Store("3", kOutcomeUnknownCode, "another processor's");
  EXPECT_EQ(UnknownOutcomeRowAfter(1, std::stoll(before)), call);
}

TEST_F(ReversalNotesTest, TheNoteChangesOnlyWhileTheRowSaysTheReversalIsDue) {
  const std::string due = ReversalDueNote("1");
  // A reason so long that the description is cut: the note stays whole at its end.
  const std::string reason = ReasonWithNote(std::string(kNoUsableAnswer) + " (" + std::string(120, 'x') + ")", due);
  const std::string row = Store("1", kOutcomeUnknownCode, reason);
  ASSERT_TRUE(Description(row).ends_with("; " + due)) << Description(row);
  EXPECT_LE(Description(row).size(), kUnknownOutcomeDescriptionWidth);

  EXPECT_TRUE(ChangeReversalNote(row, due, kReversedNote));
  EXPECT_TRUE(Description(row).starts_with(std::string(kOutcomeUnknownText) + " - " + kNoUsableAnswer));
  EXPECT_TRUE(Description(row).ends_with(std::string("; ") + kReversedNote)) << Description(row);
  // Settled already: the next one finds it no longer due.
  EXPECT_FALSE(ChangeReversalNote(row, due, ReversalDeclinedNote("05")));
  EXPECT_TRUE(Description(row).ends_with(std::string("; ") + kReversedNote));
  EXPECT_FALSE(ChangeReversalNote("999999", due, kReversedNote));
  // A longer note shortens the reason again rather than the note.
  const std::string other = Store("1", kOutcomeUnknownCode, reason);
  EXPECT_TRUE(ChangeReversalNote(other, due, ReversalDeclinedNote("H1032")));
  EXPECT_TRUE(Description(other).ends_with("; " + ReversalDeclinedNote("H1032"))) << Description(other);
  EXPECT_LE(Description(other).size(), kUnknownOutcomeDescriptionWidth);
}

}  // namespace
}  // namespace quorlen
