// The records that name a row by its id follow their rows through the
// renumbering of a conversion: the marks of spooled rows in the database and
// the server's kept reversal answers on disk, with two entries whose ids the
// renumbering swaps. A run cut at each of its crash points, then run again
// (or followed by the server's start), leaves every record naming the
// transaction it named before, nothing lost, and says what it could not
// rewrite.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

#include "common/conversion/row_naming_records.h"
#include "common/store/kept_reversal_answers.h"
#include "common/store/qv_transaction_insert.h"
#include "platform/root_modes.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"
#include "tests/common/conversion/record_fixture.h"

namespace quorlen::testing {
namespace {

using TCrashPoint = TTranFileConvert::TCrashPoint;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr const char* kFile = "TRN_20050301.dat";
constexpr const char* kClaimOf1 = "4101@1700000001";
constexpr const char* kClaimOf2 = "4102@1700000002";
constexpr const char* kClaimOf3 = "4103@1700000003";

class RowNamingRecordsTest : public RecordTest {
 protected:
  void SetUp() override {
    RecordTest::SetUp();
    store_ = std::make_unique<TQVDatabase>(TQVDatabase::GetDatabasePath());
    store_->VerifyAndUpgrade();
    // Running rows in reverse local time before the imported ones: the
    // renumbering gives live0 id 3, live1 id 2 and live2 id 1 (live1 and
    // live2 swap theirs).
    for (int i = 0; i < 3; ++i) {
      TQVTransactionValues values;
      values.QVPROCESSOR = "1";
      values.TRANTYPE = "1";
      values.AMT = "100";
      values.HOSTTRANSID = "live" + std::to_string(i);
      values.DATE_TIME_LOCAL = "2005-03-01 0" + std::to_string(9 - i) + ":00:00";
      ASSERT_TRUE(store_->InsertSpooledTransaction(values, ServerRowWriter(), "call-" + std::to_string(i) + "@x"));
    }
    ASSERT_EQ(IdOf("live0"), "0");
    ASSERT_EQ(IdOf("live1"), "1");
    ASSERT_EQ(IdOf("live2"), "2");
    // A mark whose row went (ids stay below the next one given).
    store_->Exec("insert into QVSPOOLED (SPOOLID, QVID) values ('call-gone@x', 99)");
    for (const auto& [id, claim] : {std::pair{"0", kClaimOf1}, {"1", kClaimOf2}, {"2", kClaimOf3}}) {
      ASSERT_TRUE(KeepReversalClaim(id, claim));
    }
    TKeptReversalAnswer answered{"0", kClaimOf1, true, true, "", 1234};
    ASSERT_TRUE(KeepReversalAnswer(answered));
    WriteHistory(kFile, FileText({CreditLine(TLayout::V31, {.amount = "1001", .receipt = "R1"}),
                                  CreditLine(TLayout::V31, {.amount = "1002", .receipt = "R2"})}));
  }
  void TearDown() override {
    store_.reset();
    RecordTest::TearDown();
  }

  std::string IdOf(const std::string& marker) {
    store_->Exec("select QVID from QVTRANSACTION where HOSTTRANSID = ?", {marker});
    return store_->Next() ? store_->Column(1).AsString() : "none";
  }
  std::string MarkOf(const std::string& spoolId) {
    std::string qvid;
    return store_->SpooledRowId(spoolId, qvid) ? qvid : "no mark";
  }

  // One run of the conversion: the file, then the renumbering.
  void Run(TTranFileConvert& convert, bool renumber = true) {
    convert.ConvertSingleFileToVersion60(History(kFile), kCreditKind);
    if (renumber) convert.UpdateQVIDValues();
  }

  // Every record names the transaction it named before the conversion.
  void ExpectRecordsFollowTheirRows() {
    ASSERT_EQ(IdOf("live0"), "3");
    ASSERT_EQ(IdOf("live2"), "1");
    EXPECT_EQ(IdOf("live1"), "2");
    EXPECT_EQ(MarkOf("call-0@x"), IdOf("live0"));
    EXPECT_EQ(MarkOf("call-1@x"), IdOf("live1"));
    EXPECT_EQ(MarkOf("call-2@x"), IdOf("live2"));
    // Still stored once, naming no row that took its old id.
    EXPECT_EQ(MarkOf("call-gone@x"), "");
    const std::map<std::string, std::pair<std::string, bool>> entries = {
        {IdOf("live0"), {kClaimOf1, true}}, {IdOf("live1"), {kClaimOf2, false}}, {IdOf("live2"), {kClaimOf3, false}}};
    for (const auto& [id, expected] : entries) {
      const std::optional<TKeptReversalAnswer> kept = KeptReversalAnswerOf(id);
      ASSERT_TRUE(kept.has_value()) << "entry of row " << id;
      EXPECT_EQ(kept->Claim, expected.first) << id;
      EXPECT_EQ(kept->Answered, expected.second) << id;
      EXPECT_EQ(kept->At, expected.second ? 1234 : 0) << id;
    }
    EXPECT_EQ(KeptReversalAnswers().size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(KeptReversalAnswersFolder() + "/Renumbered"));
    store_->Exec(std::string("select count(*) from ") + kRenumberedTable);
    EXPECT_TRUE(store_->Next() && store_->Column(1).AsInteger() == 0);
  }

  std::unique_ptr<TQVDatabase> store_;
};

// The inventory's every row: what the renumbering does with its record.
TEST_F(RowNamingRecordsTest, EveryRecordOfTheInventoryNamesTheSameTransactionAfterTheRenumbering) {
  TTranFileConvert convert;
  Run(convert);
  const std::vector<std::string> said = {
      "marks of spooled rows (QVSPOOLED):  1 mark(s) of spooled rows named a row the table no longer holds;"
      " they name none now"};
  EXPECT_EQ(convert.Errors, said);
  ExpectRecordsFollowTheirRows();
  // Each record's case; a record added to the inventory needs one here.
  const std::map<std::string, std::function<void(const TRowNamingRecord&)>> cases = {
      {"marks of spooled rows (QVSPOOLED)",
       [](const TRowNamingRecord& r) { EXPECT_EQ(r.rewrite, TRowIdRewrite::WithTheRows); }},
      {"kept reversal answer", [](const TRowNamingRecord& r) { EXPECT_EQ(r.rewrite, TRowIdRewrite::AfterTheRows); }},
  };
  for (const TRowNamingRecord& record : RowNamingRecords()) {
    SCOPED_TRACE(record.record);
    const bool rewritten = record.rewrite != TRowIdRewrite::NamesNoRow;
    EXPECT_EQ(record.withTheRows != nullptr, record.rewrite == TRowIdRewrite::WithTheRows);
    EXPECT_EQ(record.move != nullptr && record.namedIds != nullptr && record.finish != nullptr,
              record.rewrite == TRowIdRewrite::AfterTheRows);
    EXPECT_EQ(cases.contains(record.record), rewritten) << "a record rewritten with the rows has its case above";
    if (rewritten && cases.contains(record.record)) cases.at(record.record)(record);
    EXPECT_NE(std::string(record.where), "");
    EXPECT_NE(std::string(record.how), "");
  }
}

// A record that cannot follow its row is said, in the log and the progress,
// and stays as it is; an entry naming no row is left under its name.
TEST_F(RowNamingRecordsTest, ARecordThatCannotBeRewrittenIsSaidAndLeftAsItIs) {
  // The entry of live2 (row 2) damaged, and one of a row the table never had.
  ASSERT_TRUE(
      WriteFileAtomic(KeptReversalAnswersFolder() + "/2.rev", "QVREVERSAL 1\nrow 2\n", TFileMode{kOwnerOnlyFileMode}));
  ASSERT_TRUE(KeepReversalClaim("77", "4177@1700000077"));
  // Another entry an earlier run left aside under live0's new id: not written over.
  ASSERT_TRUE(ForceDirectories(KeptReversalAnswersFolder() + "/Renumbered"));
  ASSERT_TRUE(WriteFileAtomic(KeptReversalAnswersFolder() + "/Renumbered/3.rev",
                              KeptReversalAnswerText({"3", "4999@1700000099", false, false, "", 0}),
                              TFileMode{kOwnerOnlyFileMode}));
  TRecordedProgress progress;
  TTranFileConvert convert(&progress);
  Run(convert);
  const std::string damaged =
      "kept reversal answer:  The kept reversal answer of row 2 could not be rewritten for its new id 1; it is left "
      "as it is.";
  const std::string noRow =
      "kept reversal answer:  The record of row 77 names no row of the table; it is left as it is.";
  EXPECT_NE(std::find(convert.Errors.begin(), convert.Errors.end(), damaged), convert.Errors.end());
  EXPECT_NE(std::find(convert.Errors.begin(), convert.Errors.end(), noRow), convert.Errors.end());
  const std::string notOver =
      "kept reversal answer:  The kept reversal answer of row 0 could not be rewritten for its new id 3; it is left "
      "as it is.";
  EXPECT_NE(std::find(convert.Errors.begin(), convert.Errors.end(), notOver), convert.Errors.end());
  bool shown = false;
  for (const std::string& call : progress.Calls) {
    shown = shown || call.find("not rewritten: a kept reversal answer (see the error log)") != std::string::npos;
  }
  EXPECT_TRUE(shown);
  // The damaged one stays where it was; live1's entry moved to 2 cannot be
  // put over it and waits aside, said too; live0's stays under its old id.
  const std::string aside =
      "kept reversal answer:  The kept reversal answer " + KeptReversalAnswersFolder() + "/Renumbered/2.rev could not "
      "be put in place; it is left where it is.";
  EXPECT_NE(std::find(convert.Errors.begin(), convert.Errors.end(), aside), convert.Errors.end());
  EXPECT_TRUE(std::filesystem::exists(KeptReversalAnswersFolder() + "/2.rev"));
  EXPECT_EQ(ReadKeptReversalAnswer(ReadWhole(KeptReversalAnswersFolder() + "/Renumbered/2.rev"))->Claim, kClaimOf2);
  EXPECT_TRUE(std::filesystem::exists(KeptReversalAnswersFolder() + "/77.rev"));
  EXPECT_EQ(ReadKeptReversalAnswer(ReadWhole(KeptReversalAnswersFolder() + "/0.rev"))->Claim, kClaimOf1);
  EXPECT_EQ(KeptReversalAnswerOf("3")->Claim, "4999@1700000099");
}

// The names in the entries' folder come from outside the conversion: none
// but an entry the server writes ("<row>.rev") is moved, and nothing planted
// there stops the run or the other entries' moves.
TEST_F(RowNamingRecordsTest, NamesPlantedBesideTheEntriesAreLeftAsTheyAre) {
  const std::string folder = KeptReversalAnswersFolder();
  const struct {
    const char* name;
    std::function<void(const std::string&)> plant;
  } hostile[] = {
      {"12a.rev", [](const std::string& path) { ASSERT_TRUE(WriteFileAtomic(path, "x", TFileMode{0600})); }},
      {"0.rev.tmp", [](const std::string& path) { ASSERT_TRUE(WriteFileAtomic(path, "x", TFileMode{0600})); }},
      {".rev", [](const std::string& path) { ASSERT_TRUE(WriteFileAtomic(path, "x", TFileMode{0600})); }},
      {"1234567890123456789.rev",
       [](const std::string& path) { ASSERT_TRUE(WriteFileAtomic(path, "x", TFileMode{0600})); }},
      {"5.rev", [](const std::string& path) { ASSERT_TRUE(ForceDirectories(path)); }},
      {"6.rev", [&](const std::string& path) { std::filesystem::create_symlink(folder + "/0.rev", path); }},
  };
  for (const auto& c : hostile) c.plant(folder + "/" + c.name);
  TTranFileConvert convert;
  Run(convert);
  for (const auto& c : hostile) {
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(folder + "/" + c.name))) << c.name;
  }
  // The entries the server wrote followed their rows all the same.
  for (const auto& [marker, claim] : {std::pair{"live0", kClaimOf1}, {"live1", kClaimOf2}, {"live2", kClaimOf3}}) {
    const std::optional<TKeptReversalAnswer> kept = KeptReversalAnswerOf(IdOf(marker));
    ASSERT_TRUE(kept.has_value()) << marker;
    EXPECT_EQ(kept->Claim, claim) << marker;
  }
}

// QVConvert run by a member of the group, who may not read the server's own
// entries: the rows take their new ids, the pairs wait, the entries stay for
// the server's start (which moves them as their user), and no conversion
// renumbers again before they have followed.
TEST_F(RowNamingRecordsTest, EntriesAMemberMayNotReadWaitForTheServersStart) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a part as another user";
  TTranFileConvert importer;
  Run(importer, false);
  store_.reset();
  // The member may work in the root and its database, not in the journal.
  const auto all = std::filesystem::perms::all;
  std::filesystem::permissions(root_.Path(), all);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.Path())) {
    if (!entry.is_symlink() && entry.path().parent_path() != KeptReversalAnswersFolder()) {
      std::filesystem::permissions(entry.path(), all);
    }
  }
  const std::string folder = KeptReversalAnswersFolder();
  const auto asMember = [](const std::vector<std::string>& said) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
      TTranFileConvert member;
      member.UpdateQVIDValues();
      for (const std::string& e : member.Errors) std::fprintf(stderr, "member: %s\n", e.c_str());
      ::_exit(member.Errors == said ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // A folder of entries the member cannot even list: nothing is renumbered.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ(asMember({"UpdateQVIDValues:  The kept reversal answers cannot be read by this user; the table is not"
                      " renumbered (the conversion run as the server's user renumbers it)."}),
            0);
  store_ = std::make_unique<TQVDatabase>(TQVDatabase::GetDatabasePath());
  EXPECT_EQ(IdOf("live0"), "0");
  store_.reset();
  // The folder of the root's group, the entries the server's own (0600).
  ASSERT_EQ(::chown(folder.c_str(), 0, 65534), 0);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_all);
  const std::string marks =
      "marks of spooled rows (QVSPOOLED):  1 mark(s) of spooled rows named a row the table no longer holds;"
      " they name none now";
  const std::string waits = "kept reversal answer:  The kept reversal answer of row 0 is the server's user's: the"
                            " server's next start rewrites it for its row's new id 3.";
  EXPECT_EQ(asMember({marks, waits}), 0);
  store_ = std::make_unique<TQVDatabase>(TQVDatabase::GetDatabasePath());
  EXPECT_EQ(IdOf("live0"), "3");
  EXPECT_EQ(MarkOf("call-0@x"), "3");
  EXPECT_TRUE(std::filesystem::exists(folder + "/0.rev"));
  // A second member's run renumbers nothing while they wait.
  EXPECT_EQ(asMember({waits, "UpdateQVIDValues:  Records of the last renumbering wait for the server's start to "
                             "follow their rows; the table is renumbered by a conversion after it."}),
            0);
  // The server's start, as the entries' user.
  {
    TQVDatabase server;
    EXPECT_TRUE(RewriteRenumberedRecords(server).empty());
  }
  ExpectRecordsFollowTheirRows();
}

struct TCut {
  const char* name;
  TCrashPoint point;
  int hit;               // which time the point is met
  bool renumberInTheCut;  // the cut run reached the renumbering
  bool serverStartsNext;  // the server starts before the next run
};

class RowNamingRecordsCutTest : public RowNamingRecordsTest, public ::testing::WithParamInterface<TCut> {};

TEST_P(RowNamingRecordsCutTest, ARunCutThereThenTheNextLeavesRecordsAndRowsAgreeing) {
  const TCut cut = GetParam();
  {
    TTranFileConvert stopped;
    stopped.RenumberChunkRows = 2;
    int hits = 0;
    stopped.CrashHookForTesting = [&](TCrashPoint point, TQVDatabase&) {
      if (point == cut.point && ++hits == cut.hit) throw std::runtime_error("cut");
    };
    Run(stopped, cut.renumberInTheCut);
    ASSERT_EQ(hits, cut.hit) << "the cut was met";
  }
  if (cut.serverStartsNext) {
    TQVDatabase database;
    EXPECT_TRUE(RewriteRenumberedRecords(database).empty());
  }
  TTranFileConvert again;
  Run(again);
  ExpectRecordsFollowTheirRows();
  store_->Exec("select count(*) from QVTRANSACTION");
  EXPECT_TRUE(store_->Next() && store_->Column(1).AsInteger() == 5);
}

INSTANTIATE_TEST_SUITE_P(
    CrashPoints, RowNamingRecordsCutTest,
    ::testing::Values(TCut{"FileLocked", TCrashPoint::FileLocked, 1, false, false},
                      TCut{"LineImported", TCrashPoint::LineImported, 1, false, false},
                      TCut{"Committed", TCrashPoint::Committed, 1, false, false},
                      TCut{"RenumberedChunk", TCrashPoint::RenumberedChunk, 2, true, false},
                      TCut{"RowsRenumbered", TCrashPoint::RowsRenumbered, 1, true, false},
                      TCut{"RowsRenumberedThenTheServer", TCrashPoint::RowsRenumbered, 1, true, true},
                      TCut{"FirstRecordRewritten", TCrashPoint::RecordRewritten, 1, true, false},
                      TCut{"SecondRecordRewritten", TCrashPoint::RecordRewritten, 2, true, false},
                      TCut{"SecondRecordRewrittenThenTheServer", TCrashPoint::RecordRewritten, 2, true, true}),
    [](const ::testing::TestParamInfo<TCut>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlen::testing
