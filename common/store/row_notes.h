#pragma once
// The one rule by which a row's notes (its DESCRIPTION) and its reversal
// state (its REVERSALNO) change once the row is stored: a writer reads them,
// works out what they become, and writes that only while the row still holds
// what it read, in one write transaction that reads the row again. Another
// writer that came between makes the write fail; the writer reads the row
// again and works its change out afresh from what is there now. So no
// writer's change is undone by another that read before it, a reversal's
// claim and its settling are never lost under a note, and a note is never
// lost under a settling.
//
// Every writer of a stored row's notes or reversal state goes through here.
// They are the rows of kRowNotesWriters below; the tests hold each of them
// at the instant it names, with every other writer acting there, both ways.
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace quorlen {

class TQVDatabase;

// What a writer reads of a row and writes back.
struct TRowNotes {
  std::string Description;
  // Empty for a NULL.
  std::string ReversalNo;
  bool operator==(const TRowNotes&) const = default;
};

// A writer of stored rows' notes or reversal state.
struct TRowNotesWriter {
  // Who writes, and where.
  const char* Program;
  const char* Writer;
  // What it writes.
  const char* Writes;
  // The instant between its read and its write, where a test holds it (the
  // step a test stop point names, row_notes_hold below).
  const char* HoldStep;
};

// The writers' instants.
inline constexpr const char* kStepReversalAnswered = "reversal-answered";
inline constexpr const char* kStepClaimRead = "reversal-claim-read";
inline constexpr const char* kStepSettleRead = "reversal-settle-read";
inline constexpr const char* kStepLateNoteRead = "late-note-read";
inline constexpr const char* kStepPickedSettleRead = "picked-settle-read";
inline constexpr const char* kStepTotalMarkRead = "total-mark-read";
inline constexpr const char* kStepLateReadMarkRead = "late-read-mark-read";

// Every writer of a stored row's notes or reversal state, each the row its
// code writes by. A row is stored whole (its notes included) by the programs'
// inserts and the spools; only these change it after.
inline constexpr TRowNotesWriter kReversalClaimWriter{"QorlnSrv", "the reversal's claim (due_reversals.cpp)",
                                                      "REVERSALNO: the claim", kStepClaimRead};
inline constexpr TRowNotesWriter kReversalSettleWriter{
    "QorlnSrv", "the reversal's settling (due_reversals.cpp)",
    "the reversal note, on the notes the row has then (a late approval noted under its claim weighed by its "
    "moment); REVERSALNO: the moment of the answer, emptied, or the next try",
    kStepSettleRead};
inline constexpr TRowNotesWriter kLateNoteWriter{
    "KdrCom", "the note of a late answer (late_answer_note.cpp)",
    "\"host approved late (...)\" before the reversal note; weighed by the moment it came against a reversal "
    "answered \"reversed\": the reversal due again or \"may stand\", REVERSALNO emptied then; under a claim, "
    "REVERSALNO: the moment it came beside the claim",
    kStepLateNoteRead};
inline constexpr TRowNotesWriter kPickedSettleWriter{
    "QorlnSrv, Quorlen", "the owner's void or force of a picked row (settle_picked_row.cpp)",
    "before the void goes, REVERSALNO: its claim, only while the row is open and no reversal of it is out or done "
    "(else the void is not sent); once approved, \"settled by ...\" after the notes and REVERSALNO: \"settled\" "
    "(a claim in flight goes); otherwise REVERSALNO as it was before the claim",
    kStepPickedSettleRead};
inline constexpr TRowNotesWriter kTotalMarkWriter{"KdrCom",
                                                  "the mark of a row the host's total lacks (retail_frame.cpp)",
                                                  "\"not in the host's batch total\"", kStepTotalMarkRead};

inline constexpr TRowNotesWriter kLateReadMarkWriter{
    "KdrCom", "the mark of a late read a killed program left (late_read_marks.cpp)",
    "at the start, on a row answered \"reversed\" with no late answer noted: \"late approval possible after it "
    "(precaution)\" and the reversal due again; REVERSALNO emptied",
    kStepLateReadMarkRead};

inline constexpr const TRowNotesWriter* kRowNotesWriters[] = {
    &kReversalClaimWriter, &kReversalSettleWriter, &kLateNoteWriter,
    &kPickedSettleWriter,  &kTotalMarkWriter,      &kLateReadMarkWriter,
};

// The row's notes; nothing when there is no such row.
std::optional<TRowNotes> ReadRowNotes(TQVDatabase& database, const std::string& qvid);

// Gives the row `next` when it still holds `read`, in one write transaction
// that reads it again; `also` (when given) runs inside that transaction after
// the write. False when the row was changed meanwhile (or is gone).
[[nodiscard]] bool ChangeRowNotes(TQVDatabase& database, const std::string& qvid, const TRowNotes& read,
                                  const TRowNotes& next, const std::function<void()>& also = {});

// What a writer makes of the row as it reads now: the notes it writes, or
// nothing to leave the row as it is.
using TRowNotesChange = std::function<std::optional<TRowNotes>(const TRowNotes& now)>;

enum class TRowNotesWritten {
  Written,
  // The change gave nothing for the row as it is.
  LeftAsIs,
  NoRow,
  // Other writers came between every read and write it tried.
  Crossed,
};

// Reads the row, asks `change`, and writes by ChangeRowNotes; read again and
// asked again when another writer came between (a few times: each retry
// follows another writer's completed write). Held at the writer's instant
// between each read and its write. `written` gets what was written.
TRowNotesWritten RewriteRowNotes(TQVDatabase& database, const std::string& qvid, const TRowNotesWriter& writer,
                                 const TRowNotesChange& change, TRowNotes* written = nullptr,
                                 const std::function<void()>& also = {});

// The instant `step` of a writer (its HoldStep, or the claim's
// kStepReversalAnswered): a test's stop point (test_stop_point.h), and the
// in-process hold a test set.
void HoldRowNotesWriter(const char* step);
// Tests: called at every such instant (empty: none).
void SetRowNotesHoldForTesting(std::function<void(const char* step)> hold);

}  // namespace quorlen
