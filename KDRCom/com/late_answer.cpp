#include "KDRCom/com/late_answer.h"

#include <optional>

#include "KDRCom/com/unclaimed_answer.h"
#include "KDRCom/storage/error_log.h"
#include "common/base/qv_constants.h"
#include "common/base/text_helpers.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/qv_schema.h"
#include "common/store/reversal_notes.h"
#include "common/store/row_spool.h"

namespace quorlen {

namespace {

constexpr std::string_view kSeparator = "; ";
// A reason of a few characters at least, so that the notes still follow one.
constexpr std::size_t kShortestReason = 8;

// Adds the note to the row its call stored; false when no such row is in
// (it waits in the spool, or the call kept none).
bool NoteStoredRow(const std::string& identity, const std::string& note) {
  TQVDatabase database;
  std::string qvid;
  if (identity.empty() || !database.SpooledRowId(identity, qvid)) return false;
  database.ExecWaiting("select DESCRIPTION from QVTRANSACTION where QVID = ?", {qvid});
  if (!database.Next()) return false;
  const std::string description = database.Column(1).AsString();
  database.ExecWaiting("update QVTRANSACTION set DESCRIPTION = ? where QVID = ? and QVPROCESSOR = 1",
                       {WithLateAnswerNote(description, note), qvid});
  return true;
}

}  // namespace

std::string TLateAnswerRow::Note(const std::string& note) {
  std::lock_guard lock(mutex_);
  if (identity_.empty()) return "the request keeps no row";
  if (!kept_) {
    pending_ = note;
    return "the note goes with its row";
  }
  bool noted = false;
  (void)RunGuarded("the note of a late host answer", [&] { noted = NoteStoredRow(identity_, note); });
  return noted ? "its row notes it" : "its row could not be noted (not in the database yet)";
}

std::string LateAnswerNote(const char* did, const std::string& approvalCode) {
  return std::string("host ") + did + " late" + (approvalCode.empty() ? "" : " (" + approvalCode + ")");
}

std::string WithLateAnswerNote(const std::string& description, const std::string& note) {
  // The reversals read the last note: a reversal note stays the last.
  const bool reversalLast = ReadReversalNote(description).State != TReversalState::None;
  const std::size_t last = reversalLast ? description.rfind(kSeparator) : description.size();
  const std::string head = description.substr(0, last);
  const std::string tail = description.substr(last);
  const std::size_t first = head.find(kSeparator);
  const std::string reason = head.substr(0, first);
  const std::string notes =
      (first == std::string::npos ? std::string() : head.substr(first)) + std::string(kSeparator) + note + tail;
  // No room left for it beside the notes the row has: the row stays as it is.
  if (notes.size() + kShortestReason > kQVDescriptionWidth) return description;
  return CutAtWord(reason, kQVDescriptionWidth - notes.size()) + notes;
}

std::string LateAnswerText(std::string_view frame, const TLateRequest& request) {
  const std::optional<THostAction> read = HostMovedMoney(frame);
  if (!read) return {};
  std::string details = "approval code " + (read->ApprovalCode.empty() ? std::string("none")
                                                                         : ShownHostValue(read->ApprovalCode)) +
                        ", \"" + ShownHostValue(read->Verbiage) + "\"";
  if (!read->ItemNo.empty()) details += ", item " + ShownHostValue(read->ItemNo);
  if (!read->BatchNo.empty()) details += " of batch " + ShownHostValue(read->BatchNo);
  return request.Method + ": LATE HOST ANSWER - the host " + read->Did + " for " + FormatPennies(read->Amount) +
         " after the call had ended (" + details + ") (" + request.Account + " - " + request.Amount + " - " +
         request.Kind + ")";
}

void ReportLateAnswer(std::string_view frame, const TLateRequest& request,
                      const std::shared_ptr<TLateAnswerRow>& row) {
  std::string text;
  std::optional<THostAction> read;
  if (!RunGuarded("a late host answer", [&] {
        text = LateAnswerText(frame, request);
        read = HostMovedMoney(frame);
      }) ||
      text.empty() || !read) {
    return;
  }
  const std::string noted = row == nullptr ? std::string("the request keeps no row")
                                           : row->Note(LateAnswerNote(read->Did, ShownHostValue(read->ApprovalCode)));
  text += "; " + noted;
  CErrorLog().Write(text);
  AuditHostOutcome(request.Method, text, "KdrCom", TEventType::Warning);
}

}  // namespace quorlen
