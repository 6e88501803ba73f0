// What a late approval makes of its row of unknown outcome, weighed against
// what the row says of its reversal: a note before a reversal still due or
// out; after an answered reversal, the reversal due again (the sale is not
// counted as taken back) or, where it cannot go again, the sale standing;
// within the column, a reason shortened before any note, and never a row
// that reads plainly "reversed" after such an approval.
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

TEST(LateAnswerNote, ALateApprovalIsWeighedAgainstTheReversalAsTheRowReads) {
  const std::string reason = std::string(kOutcomeUnknownText) + " - " + kNoUsableAnswer;
  const std::string longReason = std::string(kOutcomeUnknownText) + " - " + std::string(70, 'x') + " yyyy";
  const std::string note = "host approved late (123456)";
  const std::string after = AfterReversalNote(note);
  const TLateAnswerAsk sale{"approved", "123456", "2"};
  // The reason shortened for the notes, as every note is kept.
  const auto within = [](const std::string& reason, const std::string& notes) {
    return CutAtWord(reason, kQVDescriptionWidth - notes.size()) + notes;
  };
  const struct {
    const char* name;
    std::string description;
    TLateAnswerAsk ask;
    W weighed;
    std::string noted;
    S state;
  } cases[] = {
      {"its reversal due", reason + "; AVS reversal due", sale, W::NoteOnly,
       within(reason, "; " + note + "; AVS reversal due"), S::ReversalDue},
      {"its reversal tried and unanswered", reason + "; AVS reversal due (tried 2)", sale, W::NoteOnly,
       within(reason, "; " + note + "; AVS reversal due (tried 2)"), S::ReversalDue},
      {"no reversal", reason, sale, W::NoteOnly, reason + "; " + note, S::Unknown},
      {"its reversal declined: the row says the sale stands already", reason + "; reversal declined (051)", sale,
       W::NoteOnly, within(reason, "; " + note + "; reversal declined (051)"), S::ReversalDeclined},
      {"taken back before the approval: due again", reason + "; reversed", sale, W::ReversalAgain,
       within(reason, "; reversed; " + after + "; AVS reversal due"), S::ReversalDue},
      {"taken back, its own reversal", reason + "; reversed", {"approved", "123456", "1"}, W::ReversalAgain,
       within(reason, "; reversed; " + after + "; reversal due"), S::ReversalDue},
      {"taken back, and no reversal to send again: the sale may stand", reason + "; reversed",
       {"approved", "123456", ""}, W::MayStand, within(reason, "; reversed; " + after + "; " + MayStandNote()),
       S::Unknown},
      {"a long reason is shortened for the notes", longReason + "; reversed", sale, W::ReversalAgain,
       within(longReason, "; reversed; " + after + "; AVS reversal due"), S::ReversalDue},
      {"a late reversal of a reversed row moves nothing more", reason + "; reversed", {"reversed", "", "2"},
       W::NoteOnly, reason + "; host reversed late; reversed", S::Reversed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    W weighed = WeighLateAnswer(c.description, c.ask);
    const std::string noted = WithLateAnswerWeighed(c.description, c.ask, weighed);
    EXPECT_EQ(weighed, c.weighed);
    EXPECT_EQ(noted, c.noted);
    EXPECT_LE(noted.size(), kQVDescriptionWidth);
    EXPECT_EQ(UnknownOutcomeState(noted), c.state);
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
    const std::string noted = WithLateAnswerWeighed(crowded, {"approved", "123456", "2"}, weighed);
    EXPECT_LE(noted.size(), kQVDescriptionWidth);
    EXPECT_NE(noted.find("host approved late (123456)"), std::string::npos) << noted;
    EXPECT_EQ(weighed, W::ReversalAgain);
    EXPECT_TRUE(noted.ends_with("; host approved late (123456) after it; AVS reversal due")) << noted;
    EXPECT_EQ(UnknownOutcomeState(noted), S::ReversalDue) << noted;
  }
}

}  // namespace
}  // namespace quorlen
