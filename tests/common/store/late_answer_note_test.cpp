// What a late approval makes of its row of unknown outcome, weighed against
// what the row says of its reversal by the moments the two answers came: a
// note before a reversal still due; a note waiting for the settling of one
// out; before an answered reversal's answer, a note the reversal settles;
// after it, the reversal due again (the sale is not counted as taken back)
// or, where it cannot go again, the sale standing; where the order cannot be
// known, the sale standing with no order stated; within the column, a reason
// shortened before any note, and never a row that reads plainly "reversed"
// after such an approval.
#include "common/store/late_answer_note.h"

#include <gtest/gtest.h>

#include <string>

#include "common/store/qv_transaction_insert.h"
#include "common/store/reversal_notes.h"
#include "common/store/unknown_outcome_row.h"

namespace quorlen {
namespace {

using W = TLateAnswerWeighed;
using S = TUnknownOutcomeState;

const std::string kReason = std::string(kOutcomeUnknownText) + " - " + kNoUsableAnswer;
const std::string kNote = "host approved late (123456)";

// `reason` shortened for the notes where a phrase ends, as every note is kept.
std::string Within(const std::string& reason, const std::string& notes) {
  return CutAtPhrase(reason, kQVDescriptionWidth - notes.size()) + notes;
}

TEST(LateAnswerNote, ALateApprovalIsWeighedAgainstTheReversalAsTheRowReads) {
  const std::string& reason = kReason;
  const std::string longReason = std::string(kOutcomeUnknownText) + " - " + std::string(70, 'x') + " yyyy";
  const std::string& note = kNote;
  const std::string after = AfterReversalNote(note);
  // The approval came at 200; the reversals' answers at 100 (before it) or 300 (after).
  const TLateAnswerAsk sale{"approved", "123456", "2", 200};
  const std::string before = AnsweredMark(100);
  const std::string later = AnsweredMark(300);
  const auto within = Within;
  const struct {
    const char* name;
    std::string description;
    std::string reversalNo;
    TLateAnswerAsk ask;
    W weighed;
    std::string noted;
    S state;
  } cases[] = {
      {"its reversal due", reason + "; AVS reversal due", "", sale, W::NoteOnly,
       within(reason, "; " + note + "; AVS reversal due"), S::ReversalDue},
      {"its reversal tried and unanswered", reason + "; AVS reversal due (tried 2)", "next@1765900000", sale,
       W::NoteOnly, within(reason, "; " + note + "; AVS reversal due (tried 2)"), S::ReversalDue},
      {"its reversal claimed by a program that ended: it goes after the approval", reason + "; AVS reversal due",
       "999999999@1", sale, W::NoteOnly, within(reason, "; " + note + "; AVS reversal due"), S::ReversalDue},
      {"its reversal out: its settling weighs it", reason + "; AVS reversal due", ReversalClaim(), sale, W::Pending,
       within(reason, "; " + note + "; AVS reversal due"), S::ReversalDue},
      {"no reversal", reason, "", sale, W::NoteOnly, reason + "; " + note, S::Unknown},
      {"its reversal declined: the row says the sale stands already", reason + "; reversal declined (051)", "", sale,
       W::NoteOnly, within(reason, "; " + note + "; reversal declined (051)"), S::ReversalDeclined},
      {"its reversal answered after the approval came: taken back", reason + "; reversed", later, sale, W::TakenBack,
       within(reason, "; " + note + "; reversed"), S::Reversed},
      {"taken back before the approval: due again", reason + "; reversed", before, sale, W::ReversalAgain,
       within(reason, "; reversed; " + after + "; AVS reversal due"), S::ReversalDue},
      {"taken back, its own reversal", reason + "; reversed", before, {"approved", "123456", "1", 200},
       W::ReversalAgain, within(reason, "; reversed; " + after + "; reversal due"), S::ReversalDue},
      {"taken back, and no reversal to send again: the sale may stand", reason + "; reversed", before,
       {"approved", "123456", "", 200}, W::MayStand, within(reason, "; reversed; " + after + "; " + MayStandNote()),
       S::Unknown},
      {"taken back when, not known: the sale may stand, no order said", reason + "; reversed", "", sale,
       W::OrderUnknown, within(reason, "; reversed; " + note + "; " + MayStandNote()), S::Unknown},
      {"the approval's moment not known", reason + "; reversed", before, {"approved", "123456", "2", std::nullopt},
       W::OrderUnknown, within(reason, "; reversed; " + note + "; " + MayStandNote()), S::Unknown},
      {"the two at one moment", reason + "; reversed", AnsweredMark(200), sale, W::OrderUnknown,
       within(reason, "; reversed; " + note + "; " + MayStandNote()), S::Unknown},
      {"a long reason is shortened for the notes", longReason + "; reversed", before, sale, W::ReversalAgain,
       within(longReason, "; reversed; " + after + "; AVS reversal due"), S::ReversalDue},
      {"a late reversal of a reversed row moves nothing more", reason + "; reversed", before, {"reversed", "", "2", 200},
       W::NoteOnly, reason + "; host reversed late; reversed", S::Reversed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    W weighed = WeighLateAnswer({c.description, c.reversalNo}, c.ask);
    const std::string noted = WithLateAnswerWeighed(c.description, c.ask, weighed);
    EXPECT_EQ(weighed, c.weighed);
    EXPECT_EQ(noted, c.noted);
    EXPECT_LE(noted.size(), kQVDescriptionWidth);
    EXPECT_EQ(UnknownOutcomeState(noted), c.state);
  }
}

// The settling of a reversal answered at 300 on a row where a late approval
// was noted under its claim: weighed by the approval's moment, as if the
// note had come after the settling.
TEST(LateAnswerNote, TheSettlingWeighsAnApprovalNotedUnderItsClaim) {
  const std::string& reason = kReason;
  const std::string& note = kNote;
  const std::string claim = "4242@1765900000";
  const std::string noted = reason + "; " + note + "; AVS reversal due";
  const auto within = Within;
  const struct {
    const char* name;
    std::string description;
    std::string reversalNo;
    W weighed;
    TRowNotes settled;
  } cases[] = {
      {"none noted", reason + "; AVS reversal due", claim, W::NoteOnly,
       {reason + "; reversed", AnsweredMark(300)}},
      {"noted, came before the answer: taken back", noted, WithLateMark(claim, 200), W::TakenBack,
       {reason + "; " + note + "; reversed", AnsweredMark(300)}},
      {"noted, came after the answer: due again", noted, WithLateMark(claim, 400), W::ReversalAgain,
       {within(reason, "; reversed; " + AfterReversalNote(note) + "; AVS reversal due"), ""}},
      {"noted, when not known", noted, WithLateMark(claim, std::nullopt), W::OrderUnknown,
       {within(reason, "; reversed; " + note + "; " + MayStandNote()), ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    W weighed = W::Pending;
    const TRowNotes settled = SettleWithLateApproval({c.description, c.reversalNo}, ReversedNote(), 300, "2", weighed);
    EXPECT_EQ(settled.Description, c.settled.Description);
    EXPECT_EQ(settled.ReversalNo, c.settled.ReversalNo);
    EXPECT_EQ(weighed, c.weighed);
  }
}

// However full the row, a sale approved after its reversal never reads
// "reversed": the reversal due follows the approval's note, the oldest
// notes giving way where the reason alone is not enough.
TEST(LateAnswerNote, AFullRowStillNeverReadsReversedAfterTheApproval) {
  for (const std::size_t filler : {20u, 40u, 60u, 75u}) {
    SCOPED_TRACE(filler);
    const std::string crowded = "OUTCOME UNKNOWN - x; " + std::string(filler, 'n') + "; reversed";
    W weighed = W::ReversalAgain;
    const std::string noted = WithLateAnswerWeighed(crowded, {"approved", "123456", "2", std::nullopt}, weighed);
    EXPECT_LE(noted.size(), kQVDescriptionWidth);
    EXPECT_NE(noted.find("host approved late (123456)"), std::string::npos) << noted;
    EXPECT_EQ(weighed, W::ReversalAgain);
    EXPECT_TRUE(noted.ends_with("; host approved late (123456) after it; AVS reversal due")) << noted;
    EXPECT_EQ(UnknownOutcomeState(noted), S::ReversalDue) << noted;
  }
}

}  // namespace
}  // namespace quorlen
