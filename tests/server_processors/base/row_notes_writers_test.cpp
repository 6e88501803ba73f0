// The two writers of a sale's row of unknown outcome, the server's reversal
// (its claim, its send, its settling) and KdrCom's note of the host's late
// approval, each held at each of its instants while the other writes there:
// the reversal reaches the host once, both writers' words stay on the row,
// and nothing is left due or in flight after. A late approval that came
// after the reversal was answered is the one case where the reversal goes
// again, once.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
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

const TLateAnswerAsk kApproval{"approved", "123456", "2"};
const std::string kNote = "host approved late (123456)";

class RowNotesWritersTest : public testing::TDueRowsTest {
 protected:
  void TearDown() override {
    SetRowNotesHoldForTesting({});
    testing::TDueRowsTest::TearDown();
  }

  // The first processor's link whose host takes every reversal back; `during`
  // runs while the reversal is out (between the claim and the settling).
  TDueReversalLink Link() {
    return FirstProcessorLink([this](TDueReversal&) {
      ++sent_;
      if (during_) std::exchange(during_, {})();
      return TReversalTry{true, true, "00", true};
    });
  }

  // The other writer runs once when the held one reaches `step`.
  void HoldAt(const std::string& step, std::function<void()> other) {
    SetRowNotesHoldForTesting([step, other = std::move(other), done = false](const char* at) mutable {
      if (done || step != at) return;
      done = true;
      other();
    });
  }

  TLateAnswerWeighed NoteLate(const std::string& row) {
    TQVDatabase database;
    TLateAnswerWeighed weighed = TLateAnswerWeighed::NoteOnly;
    EXPECT_TRUE(NoteLateAnswer(database, row, kApproval, weighed));
    return weighed;
  }

  // Passes over the reversals due until one sends nothing more.
  void PassesUntilQuiet() {
    for (int pass = 0; pass < 3; ++pass) EXPECT_TRUE(ReverseDueCalls(Link()));
  }

  // The ways the two writers cross, one a case of the table below.
 public:
  void NoteWhileOut(const std::string& row, const char*) {
    during_ = [&, row] { EXPECT_EQ(NoteLate(row), TLateAnswerWeighed::NoteOnly); };
    (void)ReverseDueRow(Link(), row);
  }
  void ServerHeld(const std::string& row, const char* step) {
    HoldAt(step, [&, row] { EXPECT_EQ(NoteLate(row), TLateAnswerWeighed::NoteOnly); });
    (void)ReverseDueRow(Link(), row);
  }
  void KdrComHeld(const std::string& row, const char* step) {
    HoldAt(step, [&, row] { (void)ReverseDueRow(Link(), row); });
    EXPECT_EQ(NoteLate(row), TLateAnswerWeighed::NoteOnly);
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
      kdrcom = std::thread([&] { EXPECT_EQ(NoteLate(row), TLateAnswerWeighed::NoteOnly); });
      read.get_future().wait();
    };
    (void)ReverseDueRow(Link(), row);
    // Settled while KdrCom is held: the note is not on it yet.
    EXPECT_TRUE(Description(row).ends_with(std::string(kNoUsableAnswer) + "; " + ReversedNote() + "|"))
        << Description(row);
    settled.set_value();
    kdrcom.join();
  }

 protected:

  int sent_ = 0;
  std::function<void()> during_;
};

// The late approval taken in while the reversal is due or out: the reversal's
// answer comes after it and settles the sale; one reversal, and the row says
// both. Each writer held at each of its instants, the other writing there.
TEST_F(RowNotesWritersTest, ALateNoteAndTheReversalsSettlingCrossWithoutASecondReversal) {
  const std::string settled = "; " + kNote + "; " + ReversedNote() + "|";
  struct Case {
    const char* name;
    // Runs the two writers on `row`, crossed.
    void (RowNotesWritersTest::*cross)(const std::string& row, const char* step);
    const char* step;
  } const cases[] = {
      {"the note lands while the reversal is out", &RowNotesWritersTest::NoteWhileOut, ""},
      {"the server held between its claim's read and write", &RowNotesWritersTest::ServerHeld, kReversalClaimWriter.HoldStep},
      {"the server held at its settling, the answer in hand", &RowNotesWritersTest::ServerHeld,
       kStepReversalAnswered},
      {"the server held between its settling's read and write", &RowNotesWritersTest::ServerHeld, kReversalSettleWriter.HoldStep},
      {"KdrCom held between its read and write, the reversal claimed, sent and settled there",
       &RowNotesWritersTest::KdrComHeld, kLateNoteWriter.HoldStep},
      {"KdrCom held between its read (the reversal out) and its write, the settling there",
       &RowNotesWritersTest::KdrComHeldWhileOut, kLateNoteWriter.HoldStep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sent_ = 0;
    const std::string row = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("2"));
    (this->*c.cross)(row, c.step);
    SetRowNotesHoldForTesting({});
    PassesUntilQuiet();
    EXPECT_EQ(sent_, 1);
    const std::string now = Description(row);
    EXPECT_TRUE(now.ends_with(settled)) << now;
    EXPECT_EQ(UnknownOutcomeState(now.substr(0, now.find('|'))), TUnknownOutcomeState::Reversed);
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
  EXPECT_NE(noted.find("; " + ReversedNote() + "; " + AfterReversalNote(kNote) + "; " + ReversalDueNote("2") + "|"),
            std::string::npos)
      << noted;
  PassesUntilQuiet();
  EXPECT_EQ(sent_, 2);
  EXPECT_TRUE(Description(row).ends_with("; " + AfterReversalNote(kNote) + "; " + ReversedNote() + "|"))
      << Description(row);

  // No reversal to send again: the sale may stand, and the row never reads "reversed".
  const std::string other = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("2"), {}, "2020");
  (void)ReverseDueRow(Link(), other);
  TQVDatabase database;
  TLateAnswerWeighed weighed = TLateAnswerWeighed::NoteOnly;
  ASSERT_TRUE(NoteLateAnswer(database, other, {"approved", "654321", ""}, weighed));
  EXPECT_EQ(weighed, TLateAnswerWeighed::MayStand);
  const std::string standing = Description(other);
  EXPECT_TRUE(standing.ends_with("; " + MayStandNote() + "|")) << standing;
  EXPECT_EQ(UnknownOutcomeState(standing.substr(0, standing.find('|'))), TUnknownOutcomeState::Unknown);
  const int before = sent_;
  PassesUntilQuiet();
  EXPECT_EQ(sent_, before);
}

}  // namespace
}  // namespace quorlen
