/*
 * Records a host answer that moved money after its call had ended: on the call's row, in the error
 * log, in the audit entries and in a notice to the server. ReportLateAnswer words the text, has
 * TLateAnswerRow::Note write the row and posts the notice inside that write, or on its own when
 * that did not succeed. MarkRead leaves a mark in the journal folder while the answer is awaited,
 * and Note or the destructor closes it.
 */
#include "KDRCom/com/late_answer.h"

#include <optional>

#include "KDRCom/com/unclaimed_answer.h"
#include "KDRCom/storage/error_log.h"
#include "common/base/qv_constants.h"
#include "common/base/text_helpers.h"
#include "common/store/qv_database.h"
#include "common/store/call_journal.h"
#include "common/store/late_answer_notices.h"
#include "common/store/late_read_marks.h"
#include "common/store/link_row_writers.h"
#include "common/store/row_spool.h"

namespace quorlen {

namespace {

// Also serves as the sign of success: Note returns this text and ReportLateAnswer compares with
// it, so both must use the one constant.
constexpr const char* kRowNotesIt = "its row notes it";

// Notes the row its call stored; false when no such row is in (it waits in
// the spool, or the call kept none).
bool NoteStoredRow(const std::string& identity, const TLateAnswerAsk& ask, TLateAnswerWeighed& weighed,
                   const std::function<void(TLateAnswerWeighed, TQVDatabase&)>& inTransaction) {
  // Handed on to the callback, so that what it writes goes through the same connection as the
  // note.
  TQVDatabase database;
  return NoteLateAnswerOfCall(database, identity, ask, weighed,
                              [&](TLateAnswerWeighed written) { inTransaction(written, database); });
}

std::string MarksFolder() { return JournalFolderOf(LinkServerFolder(TLinkServer::KdrCom)); }

}  // namespace

// Closes a mark that Note has not closed, for a read that ended without a noted answer. A killed
// process never gets here, so its mark stays for the next start.
TLateAnswerRow::~TLateAnswerRow() {
  if (marked_) (void)RunGuarded("the mark of a late read", [&] { CloseLateReadMark(MarksFolder(), identity_); });
}

void TLateAnswerRow::MarkRead(const std::string& reversalType) {
  if (identity_.empty()) return;
  (void)RunGuarded("the mark of a late read", [&] {
    marked_ = OpenLateReadMark(MarksFolder(), identity_, reversalType);
    if (!marked_) {
      CErrorLog().Write("The mark of a call's late read could not be written: should KdrCom be killed before the "
                        "host's late answer comes, its sale's reversal is not sent again");
    }
  });
}

std::string TLateAnswerRow::Note(const TLateAnswerAsk& ask, TLateAnswerWeighed& weighed,
                                 const std::function<void(TLateAnswerWeighed, TQVDatabase&)>& inTransaction) {
  // Held until the return, so the test of kept_, the write and the change of marked_ are one step
  // to whoever else takes this mutex.
  std::lock_guard lock(mutex_);
  // Set first, so the early returns leave the caller an outcome it can put into words.
  weighed = TLateAnswerWeighed::NoteOnly;
  if (identity_.empty()) return "the request keeps no row";
  if (!kept_) {
    // The row is not kept yet, so no reversal of it was answered.
    pending_ = LateAnswerNote(ask.Did, ask.ApprovalCode);
    return "the note goes with its row";
  }
  // Stays false when the guarded step ends early, which then reads as a row not noted.
  bool noted = false;
  (void)RunGuarded("the note of a late host answer",
                   [&] { noted = NoteStoredRow(identity_, ask, weighed, inTransaction); });
  if (noted && marked_) {
    // The read has ended with its answer on the row: nothing is owed for it at the next start.
    (void)RunGuarded("the mark of a late read", [&] { CloseLateReadMark(MarksFolder(), identity_); });
    // Keeps the destructor from closing the mark a second time.
    marked_ = false;
  }
  return noted ? kRowNotesIt : "its row could not be noted (not in the database yet)";
}

std::string LateAnswerText(std::string_view frame, const TLateRequest& request) {
  // The empty text tells ReportLateAnswer that there is nothing to report.
  const std::optional<THostAction> read = HostMovedMoney(frame);
  if (!read) return {};
  // Approval code 123456, verbiage APPROVED, item 7 and batch 12 give: approval code 123456,
  // "APPROVED", item 7 of batch 12, if ShownHostValue leaves the values as they are.
  std::string details = "approval code " + (read->ApprovalCode.empty() ? std::string("none")
                                                                         : ShownHostValue(read->ApprovalCode)) +
                        ", \"" + ShownHostValue(read->Verbiage) + "\"";
  if (!read->ItemNo.empty()) details += ", item " + ShownHostValue(read->ItemNo);
  if (!read->BatchNo.empty()) details += " of batch " + ShownHostValue(read->BatchNo);
  return request.Method + ": LATE HOST ANSWER - the host " + read->Did + " for " + FormatPennies(read->Amount) +
         " after the call had ended (" + details + ") (" + request.Account + " - " + request.Amount + " - " +
         request.Kind + ")";
}

void ReportLateAnswer(std::string_view frame, std::chrono::steady_clock::time_point came, const TLateRequest& request,
                      const std::shared_ptr<TLateAnswerRow>& row) {
  std::string text;
  std::optional<THostAction> read;
  if (!RunGuarded("a late host answer", [&] {
        text = LateAnswerText(frame, request);
        // Read again because the note needs Did and ApprovalCode by themselves, not worded into
        // the text.
        read = HostMovedMoney(frame);
      }) ||
      text.empty() || !read) {
    return;
  }
  const TLateAnswerAsk ask{read->Did, ShownHostValue(read->ApprovalCode), request.Reversal, MomentOf(came)};
  const auto report = [&](const std::string& noted, TLateAnswerWeighed weighed) {
    return text + "; " + noted + "; " + LateAnswerOutcomeWords(weighed);
  };
  // The server's trace learns of it in the write that notes the row, so it
  // says what the row says.
  bool posted = false;
  TLateAnswerWeighed weighed = TLateAnswerWeighed::NoteOnly;
  const std::string noted =
      row == nullptr ? std::string("the request keeps no row")
                     : row->Note(ask, weighed, [&](TLateAnswerWeighed written, TQVDatabase& database) {
                         // Says that the row notes it before Note has returned, which holds only
                         // if the write around it succeeds.
                         PostLateAnswerNotice(database, report(kRowNotesIt, written));
                         // Reached only when the notice was posted without raising; whether it was
                         // also kept shows in what Note returns.
                         posted = true;
                       });
  const std::string reported = report(noted, weighed);
  // Log and audit entry are written whether or not the row could be noted.
  CErrorLog().Write(reported);
  AuditHostOutcome(request.Method, reported, "KdrCom", TEventType::Warning);
  // A write that failed after the notice took the notice with it.
  if (!posted || noted != kRowNotesIt) {
    (void)RunGuarded("the server's notice of a late host answer", [&] {
      // Needs its own connection, as the note's ended with NoteStoredRow. This path serves a
      // request without a row, a row not kept yet and a failed write.
      TQVDatabase database;
      PostLateAnswerNotice(database, reported);
    });
  }
}

}  // namespace quorlen
