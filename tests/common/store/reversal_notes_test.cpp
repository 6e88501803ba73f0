// The notes a row of unknown outcome carries of its reversal, read back from
// the stored description (valid ones, earlier versions' ones and damaged
// ones), rewritten within the column, and the claims of reversals in flight.
#include "common/store/reversal_notes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <optional>
#include <string>

namespace quorlen {
namespace {

using S = TReversalState;

constexpr const char* kReason = "OUTCOME UNKNOWN - the program ended during the host call";

struct TReadCase {
  std::string description;
  S state;
  std::string type;
  int tries;
  std::string code;
};

TEST(ReversalNotes, ValidNotesReadAsWritten) {
  const std::string r = std::string(kReason) + "; ";
  const TReadCase cases[] = {
      // The sale's own reversal (type 1) reads as the link's own, which it is.
      {r + ReversalDueNote("1"), S::Due, "", 0, ""},
      {r + ReversalDueNote("2", 3), S::Due, "2", 3, ""},
      {r + ReversalDueNote(kTimeOutReversalDue), S::Due, kTimeOutReversalDue, 0, ""},
      {r + ReversalDueNote(kTimeOutReversalDue, 12), S::Due, kTimeOutReversalDue, 12, ""},
      {r + ReversalDueNote(""), S::Due, "", 0, ""},
      {"OUTCOME UNKNOWN - x; reversal due (tried 1)", S::Due, "", 1, ""},
      {r + ReversedNote(), S::Reversed, "", 0, ""},
      {r + ReversalDeclinedNote("051"), S::Declined, "", 0, "051"},
      {r + ReversalDeclinedNote(""), S::Declined, "", 0, ""},
      // A sale the host approved after its reversal was answered: due again,
      // or standing where it cannot go again.
      {r + ReversedNote() + "; " + AfterReversalNote("host approved late (123456)") + "; " + ReversalDueNote("2"),
       S::Due, "2", 0, ""},
      {r + ReversedNote() + "; " + AfterReversalNote("host approved late (123456)") + "; " + MayStandNote(), S::None,
       "", 0, ""},
      // Written by earlier versions.
      {r + "reversal sent", S::Due, "", 0, ""},
      {r + "reversal of type 1 due", S::Due, "1", 0, ""},
      {r + "reversal of type 2 due (tried 4)", S::Due, "2", 4, ""},
      {r + "reversal not approved (H1032)", S::Due, "", 1, ""},
      {r + "reversal not approved (not connected)", S::Due, "", 1, ""},
      {r + "reversal not approved (05)", S::Declined, "", 0, "05"},
      {r + "not reversed, the connection has no reversal", S::NotReversed, "", 0, ""},
      // No note at all.
      {kReason, S::None, "", 0, ""},
      {"", S::None, "", 0, ""},
  };
  for (const TReadCase& c : cases) {
    SCOPED_TRACE(c.description);
    const TReversalNote read = ReadReversalNote(c.description);
    EXPECT_EQ(read.State, c.state);
    EXPECT_EQ(read.Type, c.type);
    EXPECT_EQ(read.Tries, c.tries);
    EXPECT_EQ(read.Code, c.code);
  }
  // Words the guides explain, short enough to leave the reason its room.
  EXPECT_EQ(ReversalDueNote("1", 2), "reversal due (tried 2)");
  EXPECT_EQ(ReversalDueNote("2"), "AVS reversal due");
  EXPECT_EQ(ReversalDueNote("2", 12), "AVS reversal due (tried 12)");
  EXPECT_EQ(ReversalDueNote(kTimeOutReversalDue), "time-out reversal due");
}

// Damaged or foreign texts are no note: nothing is sent on their account.
TEST(ReversalNotes, DamagedNotesAreNone) {
  const std::string r = std::string(kReason) + "; ";
  const std::string cases[] = {
      r + std::string("reversal of type 1\0 due", 23),
      r + "reversal of type 1 du",
      r + "reversal of type  due",
      r + "reversal of type x due",
      r + "reversal of type 1 due (tried )",
      r + "reversal of type 1 due (tried x)",
      r + "reversal of type 1 due (tried 1",
      r + "reversal of type 1 due (tried 99999999999999999999)",
      r + "reversed.",
      r + "reversal declined (051",
      r + "reversal sent twice",
      r + "reversal of type 1 due" + std::string(1, '\0'),
      r + std::string(5000, 'x'),
      "reversal of type 1 due",
      "; ",
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(c);
    EXPECT_EQ(ReadReversalNote(c).State, S::None);
  }
}

TEST(ReversalNotes, ANoteReplacesTheOldOneAndKeepsWithinTheColumn) {
  const std::string due = std::string(kReason) + "; " + ReversalDueNote("1");
  EXPECT_EQ(WithReversalNote(kReason, ReversalDueNote("1")), due);
  EXPECT_EQ(WithReversalNote(due, ReversalDueNote("1", 1)), std::string(kReason) + "; " + ReversalDueNote("1", 1));
  EXPECT_EQ(WithReversalNote(due, ReversedNote()), std::string(kReason) + "; reversed");
  EXPECT_EQ(WithReversalNote(std::string(kReason) + "; reversal sent", ReversedNote()),
            std::string(kReason) + "; reversed");
  // A long reason is cut, never the note.
  const std::string longer = WithReversalNote(std::string(120, 'r'), ReversalDueNote(kTimeOutReversalDue, 123456));
  EXPECT_EQ(longer.size(), 100u);
  const TReversalNote read = ReadReversalNote(longer);
  EXPECT_EQ(read.State, S::Due);
  EXPECT_EQ(read.Tries, 123456);
  // The reason of a sale the link left of unknown outcome keeps the link's
  // text, whichever reversal is due and however often it met no host.
  const std::string reason = "OUTCOME UNKNOWN - no usable answer from the host (Connection Timed out)";
  for (const char* type : {"1", "2"}) {
    const std::string noted = WithReversalNote(reason, ReversalDueNote(type, 99));
    EXPECT_TRUE(noted.starts_with(reason + "; ")) << noted;
    EXPECT_EQ(noted.find("type"), std::string::npos) << noted;
  }
}

// A note added after the others (the owner's settle note) keeps every note
// before it, what came of the reversal above all, and stays within the
// column by shortening the reason alone.
TEST(ReversalNotes, ANoteAddedKeepsTheNotesBeforeIt) {
  const std::string settled = "settled by a void, item 1234";
  const struct {
    std::string description, added;
  } cases[] = {
      {"OUTCOME UNKNOWN - H32 (Connection Timed out); reversal declined (051)",
       "OUTCOME UNKNOWN - H32 (Connection Timed out); reversal declined (051); " + settled},
      {"OUTCOME UNKNOWN - H32 timed out; " + ReversalDueNote("1", 2),
       "OUTCOME UNKNOWN - H32 timed out; reversal due (tried 2); " + settled},
      {std::string(kReason) + "; " + ReversalDueNote("1", 2),
       "OUTCOME UNKNOWN; reversal due (tried 2); " + settled},
      {std::string(kReason) + "; reversed", std::string(kReason) + "; reversed; " + settled},
      {kReason, std::string(kReason) + "; " + settled},
      {"", "; " + settled},
      // The reason is shortened where a phrase ends; the notes stay whole.
      {"OUTCOME UNKNOWN - the host's answer was refused (the answer echoed our own request); reversal declined "
       "(051)",
       "OUTCOME UNKNOWN; reversal declined (051); " + settled},
      {"OUTCOME UNKNOWN - refused (the answer echoed our own request); reversal declined (051)",
       "OUTCOME UNKNOWN - refused; reversal declined (051); " + settled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const std::string added = WithNoteAdded(c.description, settled);
    EXPECT_EQ(added, c.added);
    EXPECT_LE(added.size(), 100u);
  }
  // Notes that leave no room for a reason: the added note takes the last one's place.
  const std::string crowded = "OUTCOME UNKNOWN; " + std::string(70, 'n') + "; reversal due";
  EXPECT_EQ(WithNoteAdded(crowded, settled), WithReversalNote(crowded, settled));
}

// The reason is cut where a word ends, so that the owner reads it whole; a
// run of letters with no word end in reach is cut at the width.
TEST(ReversalNotes, AReasonIsCutWhereAWordEnds) {
  const struct {
    std::string text;
    std::size_t width;
    std::string cut;
  } cases[] = {
      {"no usable answer from the host", 40, "no usable answer from the host"},
      {"no usable answer from the host", 30, "no usable answer from the host"},
      {"no usable answer from the host", 29, "no usable answer from the"},
      {"no usable answer from the host", 26, "no usable answer from the"},
      {"no usable answer from the host", 25, "no usable answer from the"},
      {"no usable answer from the host", 24, "no usable answer from"},
      {"the host's answer was refused (Connection timed out)", 40, "the host's answer was refused"},
      {"OUTCOME UNKNOWN - the answer", 20, "OUTCOME UNKNOWN"},
      {std::string(120, 'r'), 50, std::string(50, 'r')},
      {"a " + std::string(60, 'r'), 50, "a " + std::string(48, 'r')},
      // A cut inside a bracket never leaves it open.
      {"the host's answer was refused (Connection timed out)", 45, "the host's answer was refused"},
      {"refused (no answer (timed out) at all) later", 30, "refused"},
      {"refused (no answer) and (then more words)", 36, "refused (no answer) and"},
      {"(" + std::string(60, 'r') + ")", 50, "(" + std::string(48, 'r') + ")"},
  };
  for (const auto& c : cases) EXPECT_EQ(CutAtWord(c.text, c.width), c.cut) << c.text << " / " << c.width;
  // A long reason before a note: whole words, then the note.
  std::string reason;
  while (reason.size() < 120) reason += "word" + std::to_string(reason.size()) + " ";
  const std::string noted = WithReversalNote(reason, ReversalDueNote("1"));
  EXPECT_LE(noted.size(), 100u);
  const std::string kept = noted.substr(0, noted.rfind("; "));
  EXPECT_TRUE(reason.starts_with(kept + " ")) << noted;
  EXPECT_EQ(ReadReversalNote(noted).State, S::Due);
}

// What a row says is cut where a phrase ends, never half way through one:
// a reason "no usable answer from the" says what the host did not do.
TEST(ReversalNotes, ARowsWordsAreCutWhereAPhraseEnds) {
  const std::string unknown = "OUTCOME UNKNOWN - no usable answer from the host (The transaction timed out)";
  const struct {
    std::string text;
    std::size_t width;
    std::string cut;
  } cases[] = {
      {unknown, 100, unknown},
      {unknown, 60, "OUTCOME UNKNOWN - no usable answer from the host"},
      {unknown, 48, "OUTCOME UNKNOWN - no usable answer from the host"},
      {unknown, 47, "OUTCOME UNKNOWN"},
      {unknown, 15, "OUTCOME UNKNOWN"},
      {"refused (no answer, timed out) later", 28, "refused"},
      {"refused, then timed out; reversal due", 30, "refused, then timed out"},
      // One phrase longer than the room: whole words of it.
      {"no usable answer from the host", 26, "no usable answer from the"},
      {std::string(120, 'r'), 50, std::string(50, 'r')},
  };
  for (const auto& c : cases) EXPECT_EQ(CutAtPhrase(c.text, c.width), c.cut) << c.text << " / " << c.width;
  // A row of unknown outcome with its reversal note: the reason whole or gone, never cut in a phrase.
  const std::string noted = WithReversalNote(unknown, ReversalDueNote("1", 12));
  EXPECT_LE(noted.size(), 100u);
  EXPECT_TRUE(noted.starts_with("OUTCOME UNKNOWN - no usable answer from the host; ") ||
              noted.starts_with("OUTCOME UNKNOWN; "))
      << noted;
}

TEST(ReversalNotes, OnlyAClaimOfARunningProgramSinceItBeganIsInFlight) {
  const std::string now = std::to_string(std::time(nullptr));
  struct TCase {
    std::string claim;
    bool inFlight;
  };
  const TCase cases[] = {
      {std::to_string(::getppid()) + "@" + now, true},
      // This program's own since it began; one of its id from before is an
      // ended program's.
      {ReversalClaim(), true},
      {std::to_string(::getpid()) + "@" + now, true},
      {std::to_string(::getpid()) + "@1", false},
      {std::to_string(::getpid()) + "@" + std::to_string(std::time(nullptr) - 3000), false},
      // A program that ended; one whose claim is older than any try.
      {"999999999@" + now, false},
      {std::to_string(::getppid()) + "@1", false},
      // Not a claim.
      {"", false},
      {"1", false},
      {"@", false},
      {"0@" + now, false},
      {"x@" + now, false},
      {std::to_string(::getppid()) + "@" + now + "x", false},
      {std::string(40, '9') + "@" + now, false},
      // A late approval's moment beside a claim changes nothing.
      {std::to_string(::getppid()) + "@" + now + "#123", true},
      {std::to_string(::getppid()) + "@" + now + "#", true},
      {"999999999@" + now + "#123", false},
      {AnsweredMark(123), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.claim);
    EXPECT_EQ(ClaimInFlight(c.claim), c.inFlight);
  }
}

// The moments a REVERSALNO keeps read back as written; anything else keeps none.
TEST(ReversalNotes, TheMomentsBesideAClaimReadAsWritten) {
  struct TCase {
    std::string reversalNo;
    TReversalMarks marks;
  };
  const TCase cases[] = {
      {"", {}},
      {"4242@1765900000", {"4242@1765900000", false, {}, {}}},
      {WithLateMark("4242@1765900000", 123), {"4242@1765900000", true, 123, {}}},
      {WithLateMark(WithLateMark("4242@1765900000", 5), 123), {"4242@1765900000", true, 123, {}}},
      {WithLateMark("4242@1765900000", std::nullopt), {"4242@1765900000", true, {}, {}}},
      {AnsweredMark(98765), {"", false, {}, 98765}},
      {"next@1765900000", {"next@1765900000", false, {}, {}}},
      // Damaged moments are none.
      {"4242@1765900000#x1", {"4242@1765900000", true, {}, {}}},
      {"4242@1765900000#" + std::string(30, '1'), {"4242@1765900000", true, {}, {}}},
      {std::string("answered@12\0", 12), {"", false, {}, {}}},
      {"answered@", {"", false, {}, {}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.reversalNo);
    const TReversalMarks read = ReadReversalMarks(c.reversalNo);
    EXPECT_EQ(read.Claim, c.marks.Claim);
    EXPECT_EQ(read.LateNoted, c.marks.LateNoted);
    EXPECT_EQ(read.LateAt, c.marks.LateAt);
    EXPECT_EQ(read.AnsweredAt, c.marks.AnsweredAt);
  }
}

// A moment one program hands another (KdrCom's of a reversal's answer):
// what it wrote reads back, and nothing else is a moment.
TEST(ReversalNotes, AMomentHandedOverReadsAsWrittenAndNothingElseIsOne) {
  const std::string longest(17, '9');
  const struct {
    std::string text;
    std::optional<TMoment> moment;
  } valid[] = {
      {MomentText(0), 0},
      {MomentText(1), 1},
      {MomentText(123456789), 123456789},
      {MomentText(99999999999999999), 99999999999999999},
      {longest, 99999999999999999},
      // Leading zeros are digits still.
      {"0042", 42},
  };
  for (const auto& c : valid) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadMomentText(c.text), c.moment);
  }
  const std::string hostile[] = {
      // None told (an older link, the modem, no answer).
      "",
      // A NUL before, within and after the digits.
      std::string("\0" "123", 4),
      std::string("12\0" "3", 4),
      std::string("123\0", 4),
      // Signs, blanks, ends of lines, other characters.
      "-5",
      "+5",
      " 5",
      "5 ",
      "5\n",
      "\r\n",
      "5x",
      "0x1F",
      "1e9",
      "12.5",
      // More digits than a moment has: an overflow or a flood, never read as one.
      longest + "9",
      std::string(4096, '7'),
      "999999999999999999999999999999",
  };
  for (const std::string& text : hostile) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_EQ(ReadMomentText(text), std::nullopt);
  }
}

// A reversal's answer came when its link's reader took it in, where that is
// told and lies within the call as its caller saw it; else as the call
// returned to the caller, the nearest the caller knows.
TEST(ReversalNotes, AReversalsAnswerCameWhenItsLinkToldWithinItsCall) {
  constexpr TMoment kSent = 1000;
  constexpr TMoment kReturned = 5000;
  const struct {
    const char* name;
    std::optional<TMoment> told;
    TMoment answeredAt;
  } cases[] = {
      {"told, within the call", 4990, 4990},
      {"told, as the call went", kSent, kSent},
      {"told, as the call returned", kReturned, kReturned},
      {"none told", std::nullopt, kReturned},
      {"told before the call went (another call's)", kSent - 1, kReturned},
      {"told after the call returned", kReturned + 1, kReturned},
      {"told as nothing at all", 0, kReturned},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReversalAnsweredAt(c.told, kSent, kReturned), c.answeredAt);
  }
}

}  // namespace
}  // namespace quorlen
