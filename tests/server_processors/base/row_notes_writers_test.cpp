// The two writers of a sale's row of unknown outcome, the server's reversal
// (its claim, its send, its settling) and KdrCom's note of the host's late
// approval, each held at each of its instants while the other writes there.
// Each case is judged by the host's order, the moment the approval came
// against the moment the reversal's answer came, whatever the order in which
// the writers reach the row: an approval that came first is taken back by
// the reversal, which reaches the host once; one that came after the
// reversal was answered sends the reversal again, once. Both writers' words
// stay on the row, and nothing is left due or in flight after.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "common/store/late_answer_note.h"
#include "common/store/qv_database.h"
#include "common/store/reversal_notes.h"
#include "common/store/row_notes.h"
#include "common/store/unknown_outcome_row.h"
#include "server/processors/base/due_reversals.h"
#include "tests/server_processors/base/due_rows_fixture.h"

namespace quorlen {
namespace {

const TLateAnswerAsk kApproval{"approved", "123456", "2", std::nullopt};
const std::string kNote = "host approved late (123456)";

class RowNotesWritersTest : public testing::TDueRowsTest {
 protected:
  void TearDown() override {
    SetRowNotesHoldForTesting({});
    testing::TDueRowsTest::TearDown();
  }

  TDueReversalLink Link() { return TakingBackLink(sent_, during_, answerReadFirst_); }

  // The other writer runs once when the held one reaches `step`.
  void HoldAt(const std::string& step, std::function<void()> other) {
    // Once, though a writer crossed there passes the instant again (the hold runs a copy).
    SetRowNotesHoldForTesting([step, other = std::move(other), done = std::make_shared<bool>(false)](const char* at) {
      if (*done || step != at) return;
      *done = true;
      other();
    });
  }

  // The approval comes now, and is noted (held where a case holds it).
  TLateAnswerWeighed NoteLate(const std::string& row) {
    TQVDatabase database;
    TLateAnswerWeighed weighed = TLateAnswerWeighed::NoteOnly;
    TLateAnswerAsk ask = kApproval;
    ask.CameAt = MomentNow();
    EXPECT_TRUE(NoteLateAnswer(database, row, ask, weighed));
    return weighed;
  }

  // Passes over the reversals due until one sends nothing more.
  void PassesUntilQuiet() {
    for (int pass = 0; pass < 3; ++pass) EXPECT_TRUE(ReverseDueCalls(Link()));
  }

  // The ways the two writers cross, one a case of the table below.
 public:
  // The reversal claimed: the note waits on the row for its settling.
  void NoteWhileOut(const std::string& row, const char*) {
    during_ = [&, row] { EXPECT_EQ(NoteLate(row), TLateAnswerWeighed::Pending); };
    (void)ReverseDueRow(Link(), row);
  }
  // KdrCom's reader took the reversal's answer in, then the approval, and
  // only then did the reversal's call return to the server: the note waits
  // under the claim, and the settling weighs it against the link's moment.
  void NoteAfterTheAnswerWasRead(const std::string& row, const char*) {
    answerReadFirst_ = true;
    during_ = [&, row] { EXPECT_EQ(NoteLate(row), TLateAnswerWeighed::Pending); };
    (void)ReverseDueRow(Link(), row);
    answerReadFirst_ = false;
  }
  void ServerHeld(const std::string& row, const char* step) {
    // Held before its claim the row is not claimed yet: its reversal goes after the note.
    const TLateAnswerWeighed expected = std::string(step) == kReversalClaimWriter.HoldStep
                                            ? TLateAnswerWeighed::NoteOnly
                                            : TLateAnswerWeighed::Pending;
    HoldAt(step, [&, row, expected] { EXPECT_EQ(NoteLate(row), expected); });
    (void)ReverseDueRow(Link(), row);
  }
  void KdrComHeld(const std::string& row, const char* step) {
    HoldAt(step, [&, row] { (void)ReverseDueRow(Link(), row); });
    EXPECT_EQ(NoteLate(row), TLateAnswerWeighed::TakenBack);
  }
  // KdrCom reads the row while its reversal is out, on a thread of its own,
  // and is held there until the server has settled the row.
  void KdrComHeldWhileOut(const std::string& row, const char* step) {
    std::promise<void> read;
    std::promise<void> settled;
    std::shared_future<void> settledFuture = settled.get_future().share();
    std::atomic<bool> held{false};
    std::thread kdrcom;
    during_ = [&] {
      SetRowNotesHoldForTesting([&, step](const char* at) {
        if (std::string(at) != step || held.exchange(true)) return;
        read.set_value();
        settledFuture.wait();
      });
      kdrcom = std::thread([&] { EXPECT_NE(NoteLate(row), TLateAnswerWeighed::ReversalAgain); });
      read.get_future().wait();
    };
    (void)ReverseDueRow(Link(), row);
    // Settled while KdrCom is held: the note is not on it yet.
    EXPECT_TRUE(Notes(row).ends_with(std::string(kNoUsableAnswer) + "; " + ReversedNote())) << Description(row);
    settled.set_value();
    kdrcom.join();
  }

 protected:

  // The row's description alone.
  static std::string Notes(const std::string& row) {
    const std::string both = Description(row);
    return both.substr(0, both.rfind('|'));
  }
  static TReversalMarks Marks(const std::string& row) {
    const std::string both = Description(row);
    return ReadReversalMarks(both.substr(both.rfind('|') + 1));
  }

  int sent_ = 0;
  std::function<void()> during_;
  bool answerReadFirst_ = false;
};

// Each writer held at each of its instants, the other writing there, each
// case judged by the host's order: an approval that came before the
// reversal's answer (while the reversal was due or out) is taken back by it,
// one reversal, the row saying both; one that came after it (the server
// slow between the reversal's answer and its settling) was not taken back by
// it: the reversal goes once more, and the row says so.
TEST_F(RowNotesWritersTest, ALateNoteAndTheReversalsSettlingAreWeighedByTheHostsOrder) {
  const std::string takenBack = "; " + kNote + "; " + ReversedNote();
  const std::string afterIt = "; " + ReversedNote() + "; " + AfterReversalNote(kNote) + "; " + ReversedNote();
  struct Case {
    const char* name;
    // Runs the two writers on `row`, crossed.
    void (RowNotesWritersTest::*cross)(const std::string& row, const char* step);
    const char* step;
    // The approval came after the reversal's answer.
    bool after;
  } const cases[] = {
      {"the note lands while the reversal is out", &RowNotesWritersTest::NoteWhileOut, "", false},
      {"the approval read after the reversal's answer, before the reversal's call returned",
       &RowNotesWritersTest::NoteAfterTheAnswerWasRead, "", true},
      {"the server held between its claim's read and write", &RowNotesWritersTest::ServerHeld,
       kReversalClaimWriter.HoldStep, false},
      {"the server held at its settling, the answer in hand (the approval came after it)",
       &RowNotesWritersTest::ServerHeld, kStepReversalAnswered, true},
      {"the server held between its settling's read and write (the approval came after the answer)",
       &RowNotesWritersTest::ServerHeld, kReversalSettleWriter.HoldStep, true},
      {"KdrCom held between its read and write, the reversal claimed, sent and settled there",
       &RowNotesWritersTest::KdrComHeld, kLateNoteWriter.HoldStep, false},
      {"KdrCom held between its read (the reversal out) and its write, the settling there",
       &RowNotesWritersTest::KdrComHeldWhileOut, kLateNoteWriter.HoldStep, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sent_ = 0;
    const std::string row = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("2"));
    (this->*c.cross)(row, c.step);
    SetRowNotesHoldForTesting({});
    PassesUntilQuiet();
    EXPECT_EQ(sent_, c.after ? 2 : 1);
    const std::string now = Notes(row);
    EXPECT_TRUE(now.ends_with(c.after ? afterIt : takenBack)) << now;
    EXPECT_TRUE(Marks(row).AnsweredAt.has_value()) << Description(row);
    EXPECT_EQ(UnknownOutcomeState(now), TUnknownOutcomeState::Reversed);
  }
}

// Where the order of the two answers cannot be known (the approval's moment
// is not known, or the row's reversal was settled without its answer's
// moment), the row says so and states no order: the sale may stand, and
// nothing more is sent.
TEST_F(RowNotesWritersTest, WhereTheOrderCannotBeKnownTheRowSaysTheSaleMayStand) {
  struct Case {
    const char* name;
    bool approvalMoment;
    bool answerMoment;
  } const cases[] = {
      {"no moment of the approval", false, true},
      {"no moment of the reversal's answer", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string row = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("2"));
    (void)ReverseDueRow(Link(), row);
    if (!c.answerMoment) {
      TQVDatabase().Exec("update QVTRANSACTION set REVERSALNO = null where QVID = ?", {row});
    }
    TQVDatabase database;
    TLateAnswerAsk ask = kApproval;
    if (c.approvalMoment) ask.CameAt = MomentNow();
    TLateAnswerWeighed weighed = TLateAnswerWeighed::NoteOnly;
    ASSERT_TRUE(NoteLateAnswer(database, row, ask, weighed));
    EXPECT_EQ(weighed, TLateAnswerWeighed::OrderUnknown);
    const std::string now = Notes(row);
    EXPECT_TRUE(now.ends_with("; " + ReversedNote() + "; " + kNote + "; " + MayStandNote())) << now;
    EXPECT_EQ(now.find("after it"), std::string::npos) << now;
    EXPECT_EQ(UnknownOutcomeState(now), TUnknownOutcomeState::Unknown);
    const int before = sent_;
    PassesUntilQuiet();
    EXPECT_EQ(sent_, before);
  }
}

// The late approval taken in after the reversal was answered: the sale is not
// counted as taken back, and its reversal goes again, once; where it cannot,
// the row says the sale may stand.
TEST_F(RowNotesWritersTest, AnApprovalAfterTheReversalsAnswerSendsItOnceMore) {
  const std::string row = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("2"));
  (void)ReverseDueRow(Link(), row);
  ASSERT_EQ(sent_, 1);
  EXPECT_EQ(NoteLate(row), TLateAnswerWeighed::ReversalAgain);
  const std::string noted = Description(row);
  EXPECT_TRUE(noted.ends_with("|")) << noted;
  EXPECT_NE(noted.find("; " + ReversedNote() + "; " + AfterReversalNote(kNote) + "; " + ReversalDueNote("2") + "|"),
            std::string::npos)
      << noted;
  PassesUntilQuiet();
  EXPECT_EQ(sent_, 2);
  EXPECT_TRUE(Notes(row).ends_with("; " + AfterReversalNote(kNote) + "; " + ReversedNote())) << Description(row);

  // No reversal to send again: the sale may stand, and the row never reads "reversed".
  const std::string other = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("2"), {}, "2020");
  (void)ReverseDueRow(Link(), other);
  TQVDatabase database;
  TLateAnswerWeighed weighed = TLateAnswerWeighed::NoteOnly;
  ASSERT_TRUE(NoteLateAnswer(database, other, {"approved", "654321", "", MomentNow()}, weighed));
  EXPECT_EQ(weighed, TLateAnswerWeighed::MayStand);
  const std::string standing = Description(other);
  EXPECT_TRUE(standing.ends_with("; " + AfterReversalNote(LateAnswerNote("approved", "654321")) + "; " + MayStandNote() + "|"))
      << standing;
  EXPECT_EQ(UnknownOutcomeState(standing.substr(0, standing.find('|'))), TUnknownOutcomeState::Unknown);
  const int before = sent_;
  PassesUntilQuiet();
  EXPECT_EQ(sent_, before);
}


// A conversion renumbers the rows, the calls' marks with them in one write,
// while KdrCom notes a late approval between its read of the call's row and
// its write: the note lands on the call's own row under its new id, never on
// the row that took the old one (which reads the same, word for word).
TEST_F(RowNotesWritersTest, ARowRenumberedBetweenTheNotesReadAndItsWriteIsNotedUnderItsNewId) {
  const std::string sale = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("2"), {}, "1111");
  const std::string other = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("2"), {}, "2222");
  TQVDatabase database;
  database.Exec("create table if not exists QVSPOOLED (SPOOLID varchar(80) primary key, QVID integer)");
  database.Exec("insert into QVSPOOLED (SPOOLID, QVID) values ('CALL-SALE', ?), ('CALL-OTHER', ?)", {sale, other});
  HoldAt(kLateNoteWriter.HoldStep, [&] {
    TQVDatabase conversion;
    conversion.RunWriteTransaction([&] {
      for (const char* table : {"QVTRANSACTION", "QVSPOOLED"}) {
        const std::string update = std::string("update ") + table + " set QVID = ? where QVID = ?";
        conversion.Exec(update, {std::string("-1"), sale});
        conversion.Exec(update, {sale, other});
        conversion.Exec(update, {other, std::string("-1")});
      }
    });
  });
  TLateAnswerAsk ask = kApproval;
  ask.CameAt = MomentNow();
  TLateAnswerWeighed weighed = TLateAnswerWeighed::NoteOnly;
  ASSERT_TRUE(NoteLateAnswerOfCall(database, "CALL-SALE", ask, weighed));
  SetRowNotesHoldForTesting({});
  database.Exec("select AMT from QVTRANSACTION where QVID = ?", {other});
  ASSERT_TRUE(database.Next());
  ASSERT_EQ(database.Column(1).AsString(), "1111");
  EXPECT_NE(Notes(other).find(kNote), std::string::npos) << Description(other);
  EXPECT_EQ(Notes(sale).find(kNote), std::string::npos) << Description(sale);
}

}  // namespace
}  // namespace quorlen
