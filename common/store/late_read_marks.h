#pragma once
// The marks of late reads: while the host may still answer a sale whose call
// was given up (its line's read goes on after the call ended), a file in the
// link program's journal folder, synced, names the call by its identity. It
// is written before the call's row of unknown outcome is kept, so before the
// sale's reversal can go, and goes once the read has ended: its answer taken
// and noted on the row, the read given up, or every read of the program
// ended as it stops. A program killed meanwhile leaves its marks: the host
// may have approved the sale after its reversal was answered, with no one
// left to read it. At the program's next start, before it serves, a row such
// a mark names whose reversal was answered (it could only have been while
// the read was open: the reversals go through this program) is made due
// again once, its notes saying why:
//   "...; reversed; late approval possible after it (precaution); reversal due"
// and the mark goes. A row whose reversal is still due, or that notes the
// late answer already, is left as it is.
#include <string>
#include <vector>

#include "common/store/row_notes.h"

namespace quorlen {

class TQVDatabase;

// The note of a row made due again for a late approval that may have come.
std::string LateApprovalPossibleNote();

// Writes the mark of the call `identity` (of reversal `type`, "1", "2") in
// `folder`, synced; false when it is not on disk.
bool OpenLateReadMark(const std::string& folder, const std::string& identity, const std::string& type);
// The read of that call has ended: its mark goes (unless the program ends
// with reads open, KeepOwnLateReadMarks).
void CloseLateReadMark(const std::string& folder, const std::string& identity);
// Every late read of this program has ended: the marks it wrote go.
void CloseOwnLateReadMarks();
// The program ends while reads are open: its marks stay for its next start.
void KeepOwnLateReadMarks();

// What the row `now` becomes for a mark of reversal `type` left by a program
// that ended: due again with LateApprovalPossibleNote, where its reversal
// was answered "reversed" and nothing says the late answer came; else
// nothing (left as it is).
std::optional<TRowNotes> WithLateApprovalPossible(const TRowNotes& now, const std::string& type);

// Takes the marks in `folder` left by programs that no longer run: each row
// they name changed by WithLateApprovalPossible once, the mark gone after.
// The lines to trace for the rows made due again (no card in them).
std::vector<std::string> TakeLeftLateReadMarks(TQVDatabase& database, const std::string& folder);

}  // namespace quorlen
