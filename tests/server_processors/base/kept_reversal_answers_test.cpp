// A reversal's answer kept until its row says what came of it: answered
// while the row cannot be written (the database's lock held by another
// program, as a full disk holds it), the answer waits in its entry and goes
// on the row at the next pass once it can, and neither that pass nor the next
// start sends the reversal again. The entries' reader, with hostile texts and
// with the texts the server writes.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "common/store/qv_database.h"
#include "common/store/reversal_notes.h"
#include "common/store/unknown_outcome_row.h"
#include "server/processors/base/due_reversals.h"
#include "common/store/kept_reversal_answers.h"
#include "tests/server_processors/base/due_rows_fixture.h"
#include "tests/support/held_database_lock.h"

namespace quorlen {
namespace {

class KeptReversalAnswersTest : public testing::TDueRowsTest {
 protected:
  void TearDown() override {
    TQVDatabase::SetDefaultRetryPolicy(retry_);
    testing::TDueRowsTest::TearDown();
  }

  TDueReversalLink Link() { return TakingBackLink(sent_, during_); }

  static std::string Notes(const std::string& row) {
    const std::string both = Description(row);
    return both.substr(0, both.rfind('|'));
  }

  // A claim of a program that has ended.
  static std::string EndedProgramsClaim() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return std::to_string(child) + "@" + std::to_string(seconds.count());
  }

  const TQVRetryPolicy retry_ = TQVDatabase::DefaultRetryPolicy();
  int sent_ = 0;
  std::function<void()> during_;
};

// The host answers the reversal while another program holds the database's
// lock (no write goes in): the row still says the reversal is due, claimed;
// its answer is kept. Once the lock goes, the next pass writes "reversed" on
// the row without sending anything, and so does every pass after.
TEST_F(KeptReversalAnswersTest, AReversalAnsweredWhileItsRowCannotBeWrittenIsSettledOnceItCanNeverSentAgain) {
  const std::string row = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("2"));
  std::optional<testing::HeldDatabaseLock> lock;
  // A write the lock keeps out fails at once rather than after the usual wait.
  TQVDatabase::SetDefaultRetryPolicy({2, std::chrono::milliseconds(5)});
  during_ = [&] { lock.emplace(TQVDatabase::GetDatabasePath(), "BEGIN IMMEDIATE"); };
  const std::optional<TReversalTry> tried = ReverseDueRow(Link(), row);
  ASSERT_TRUE(tried && tried->Answered && tried->Reversed);
  EXPECT_EQ(sent_, 1);
  EXPECT_TRUE(Notes(row).ends_with("; " + ReversalDueNote("2"))) << Description(row);
  const std::optional<TKeptReversalAnswer> kept = KeptReversalAnswerOf(row);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->Answered && kept->Reversed);
  // The runner comes back for it soon, whatever else waits.
  EXPECT_TRUE(NextDueReversalTry().has_value());
  // Still held: the pass keeps it, sends nothing.
  EXPECT_TRUE(ReverseDueCalls(Link()));
  EXPECT_EQ(sent_, 1);
  lock->Release();
  TQVDatabase::SetDefaultRetryPolicy(retry_);
  for (int pass = 0; pass < 3; ++pass) EXPECT_TRUE(ReverseDueCalls(Link()));
  EXPECT_EQ(sent_, 1);
  EXPECT_TRUE(Notes(row).ends_with("; " + ReversedNote())) << Description(row);
  EXPECT_FALSE(KeptReversalAnswerOf(row));
}

// The moment a reversal's answer came is the link's where it tells one
// within the call: the entry keeps it while the row cannot be written, and
// the row keeps it once settled from the entry. One the link tells from
// outside the call (another call's), or none, gives way to the server's own
// as the call returned.
TEST_F(KeptReversalAnswersTest, TheLinksMomentOfTheAnswerIsKeptInTheEntryAndThenOnTheRow) {
  const struct {
    const char* name;
    bool told;
    bool withinTheCall;
  } cases[] = {
      {"told, within the call", true, true},
      {"told, from before the call", true, false},
      {"none told", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string row = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("2"));
    std::optional<testing::HeldDatabaseLock> lock;
    TQVDatabase::SetDefaultRetryPolicy({2, std::chrono::milliseconds(5)});
    const TMoment before = MomentNow();
    std::optional<TMoment> told;
    const TDueReversalLink link = FirstProcessorLink([&](TDueReversal&) {
      TReversalTry answer{true, true, "00", true};
      if (c.told) answer.AnsweredAt = c.withinTheCall ? MomentNow() : before - 1;
      told = answer.AnsweredAt;
      lock.emplace(TQVDatabase::GetDatabasePath(), "BEGIN IMMEDIATE");
      return answer;
    });
    ASSERT_TRUE(ReverseDueRow(link, row));
    const TMoment after = MomentNow();
    const std::optional<TKeptReversalAnswer> kept = KeptReversalAnswerOf(row);
    ASSERT_TRUE(kept);
    if (c.withinTheCall) {
      EXPECT_EQ(kept->At, *told);
    } else {
      EXPECT_GT(kept->At, before);
      EXPECT_LE(kept->At, after);
    }
    lock->Release();
    TQVDatabase::SetDefaultRetryPolicy(retry_);
    EXPECT_TRUE(ReverseDueCalls(Link()));
    EXPECT_EQ(sent_, 0);
    const std::string both = Description(row);
    EXPECT_EQ(ReadReversalMarks(both.substr(both.rfind('|') + 1)).AnsweredAt, kept->At) << both;
  }
}

// What the next start finds: rows still claimed by the program that ended,
// one with its answer kept (settled from it, nothing sent), one whose try
// went and got no answer (due again, sent once), one whose entry's claim is
// no longer on the row (the owner settled it: the entry goes).
TEST_F(KeptReversalAnswersTest, TheNextStartSettlesAClaimWithAnAnswerInsteadOfSendingItAgain) {
  const std::string claim = EndedProgramsClaim();
  const std::string answered = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("1"), claim);
  const std::string unanswered = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("1"), claim, "2020");
  const std::string settled = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, "settled by the owner", "settled");
  ASSERT_TRUE(KeepReversalClaim(answered, claim));
  ASSERT_TRUE(KeepReversalAnswer({answered, claim, true, true, "00", MomentNow()}));
  ASSERT_TRUE(KeepReversalClaim(unanswered, claim));
  ASSERT_TRUE(KeepReversalClaim(settled, claim));
  for (int pass = 0; pass < 3; ++pass) EXPECT_TRUE(ReverseDueCalls(Link()));
  EXPECT_EQ(sent_, 1);
  EXPECT_TRUE(Notes(answered).ends_with("; " + ReversedNote())) << Description(answered);
  EXPECT_TRUE(Notes(unanswered).ends_with("; " + ReversedNote())) << Description(unanswered);
  EXPECT_TRUE(Description(settled).ends_with("|settled")) << Description(settled);
  EXPECT_TRUE(KeptReversalAnswers().empty());
}

// The entries' reader: the texts the server writes read back as written;
// anything else is no entry.
TEST(KeptReversalAnswerTextTest, ReadsWhatTheServerWritesAndNothingElse) {
  const TKeptReversalAnswer valid[] = {
      {"17", "4242@1765900000", false, false, "", 0},
      {"17", "4242@1765900000", true, true, "", 123456789},
      {"9000000001", "1@1", true, false, "051", 0},
      {"17", "4242@1765900000", true, false, "", 5},
  };
  for (const TKeptReversalAnswer& kept : valid) {
    const std::string text = KeptReversalAnswerText(kept);
    EXPECT_EQ(ReadKeptReversalAnswer(text), kept) << text;
  }
  // A host's code loses what could change the entry's shape.
  const std::optional<TKeptReversalAnswer> shown =
      ReadKeptReversalAnswer(KeptReversalAnswerText({"17", "1@1", true, false, "05\n1 x", 3}));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->Code, "051x");

  const std::string whole = KeptReversalAnswerText({"17", "4242@1765900000", true, true, "", 77});
  const auto replaced = [&](const std::string& what, const std::string& with) {
    std::string text = whole;
    text.replace(text.find(what), what.size(), with);
    text.resize(whole.size(), ' ');
    return text;
  };
  const struct {
    const char* name;
    std::string text;
  } hostile[] = {
      {"empty", ""},
      {"cut", whole.substr(0, whole.size() - 1)},
      {"longer", whole + " "},
      {"a NUL in the head", replaced("QVREVERSAL", std::string("QVREV\0RSAL", 10))},
      {"a NUL in the row", replaced("row 17", std::string("row 1\0", 6))},
      {"a NUL in the claim", replaced("4242@", std::string("42\0" "2@", 5))},
      {"a NUL in the answer", replaced("reversed 77", std::string("reversed 7\0", 11))},
      {"a NUL after the lines", whole.substr(0, whole.size() - 1) + std::string(1, '\0')},
      {"no row", replaced("row 17\n", "")},
      {"no claim", replaced("claim 4242@1765900000\n", "")},
      {"no answer", replaced("answer reversed 77\n", "")},
      {"a row that is no number", replaced("row 17", "row ../x")},
      {"an oversize row", replaced("row 17", "row " + std::string(60, '1'))},
      {"a claim of no program", replaced("4242@", "x@")},
      {"an answer of no kind", replaced("reversed", "approved")},
      {"a moment that is no number", replaced("reversed 77", "reversed -7")},
      {"an oversize moment", replaced("reversed 77", "reversed 1234567890123456789")},
      {"another head", replaced("QVREVERSAL 1", "QVREVERSAL 2")},
  };
  for (const auto& c : hostile) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ReadKeptReversalAnswer(c.text));
  }
}

}  // namespace
}  // namespace quorlen
