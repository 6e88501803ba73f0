#include "KDRCom/com/retail_frame.h"

#include <algorithm>

#include "KDRCom/messages/response.h"
#include "KDRCom/storage/transaction_row.h"
#include "common/com/link_failures.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/call_journal.h"
#include "common/store/host_total_mark.h"
#include "common/store/qv_schema.h"
#include "common/store/row_notes.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/sys_event_log.h"
#include "linkservers/link/traffic_log.h"
#include "platform/error_info.h"

namespace quorlen {

namespace {

constexpr int kConnectionTimedOut = -1020;
constexpr std::uint32_t kTransactionNotStoredEvent = 9;
// The answer text goes through a buffer of this size before it is cut to kAnswerWidth.
constexpr std::size_t kAnswerBuffer = 20;

constexpr int kResponseError = -1009;
constexpr char kFS = 0x1C;
constexpr std::string_view kECheckMark = ":SPKT:";

void Audit(const std::string& method, const std::string& text) {
  TSysEventLog* audit = SysEventLog();
  if (audit == nullptr) return;
  audit->ReportEvent(kTransactionNotStoredEvent,
                     {audit->DefaultUser(), TSysEventLog::LoggedOnUserName(), method, text, "KdrCom"},
                     TEventType::Error);
}

void AuditRowNotStored(const std::string& method, const CTranData& row) {
  Audit(method, "KdrCom transaction not stored (" + row.ACCOUNTX + " - " + row.AMT + " - action code " +
                    row.RESULTCODE + " - approval code " + row.APPROVALCODE + ")");
}

// The head of a request: through its second FS, or through ":SPKT:" in an e-check message.
std::string_view RequestHead(std::string_view request) {
  const std::size_t first = request.find(kFS);
  if (first != std::string_view::npos) {
    const std::size_t second = request.find(kFS, first + 1);
    if (second != std::string_view::npos) return request.substr(0, second + 1);
  }
  if (const std::size_t mark = request.find(kECheckMark); mark != std::string_view::npos) {
    return request.substr(0, mark + kECheckMark.size());
  }
  return request;
}

}  // namespace

HRESULT CRetailFrame::Exchange(CMsgAgent& agent, TBuffer& response, bool retriesUnsent) {
  for (;;) {
    response.fill('\0');
    const int result = agent.SendAndWait(response);
    if (result == 0) return S_OK;
    if (retriesUnsent && result == kConnectionTimedOut && !agent.RequestSent() && timeOutRetries_ < 1) {
      ++timeOutRetries_;
      continue;
    }
    return MapResultToHResult(result);
  }
}

bool CRetailFrame::EchoesRequest(std::string_view received, std::string_view request) {
  const std::string_view head = RequestHead(request);
  return !head.empty() && CResponse::AnswerText(received).starts_with(head);
}

HRESULT CRetailFrame::RefuseAnswer(std::string_view received, const TRetailCourse& course,
                                   const std::function<CTranData()>& requestRow, TCallInFlight* inFlight) const {
  const std::string_view text = CResponse::AnswerText(received);
  const std::string what = "the host's answer was refused, not whole or not an answer to this request (" +
                           std::to_string(text.size()) + " bytes): " + CTxRxLog::Printable(CTxRxLog::ReceivedPart(text));
  CErrorLog().Write("Error in " + method_ + ": " + what);
  // Whatever else the line still brings belongs to no later request.
  (void)engine_.DropLine();
  if (!course.MovesMoney && !course.StoresRow) {
    // Only the keep-alive moves no money and keeps no row: nothing of the
    // store's was refused, only the answer that kept the line.
    Audit(method_, std::string(kKeepAliveAnswerNotTaken) + what);
    return Fail(MapResultToHResult(kResponseError));
  }
  // The host has acted on the request, or may have: its outcome is kept as
  // unknown, in the database or the spool, and audited with the card masked.
  return Unanswered(MapResultToHResult(kResponseError), "the host's answer could not be read", course, requestRow,
                    inFlight);
}

HRESULT CRetailFrame::Unanswered(HRESULT result, const std::string& reason, const TRetailCourse& course,
                                 const std::function<CTranData()>& requestRow, TCallInFlight* inFlight) const {
  const std::string text = LoadComString(ErrorStringId(result));
  const std::string why = reason.empty() ? std::string(kNoUsableAnswer) + " (" + text + ")" : reason;
  if (course.StoresRow) {
    // The server sends the time-out reversal of such a sale and writes on
    // this row what came of it; until then it is due.
    const char* reversal = LostCallReversal(course);
    KeepUnknownOutcome(why, reversal, requestRow, inFlight);
  } else {
    // A reversal of a sale keeps no row of its own: its caller knows it stays due.
    Audit(method_, "KdrCom transaction of unknown outcome, " + why);
  }
  reporter_.ReportComError(result);
  SetThreadErrorInfo(WithOutcomeUnknown(text));
  return result;
}

const char* CRetailFrame::LostCallReversal(const TRetailCourse& course) const {
  if (*course.LostCallReversal == '\0') return "";
  bool reversed = false;
  (void)RunGuarded(method_ + " (the link's settings)", [&] {
    TVSKKDRini settings;
    settings.Load();
    reversed = ReversesTimedOutSales(settings);
  });
  return reversed ? course.LostCallReversal : "";
}

void CRetailFrame::KeepUnknownOutcome(const std::string& reason, const std::string& reversal,
                                      const std::function<CTranData()>& requestRow, TCallInFlight* inFlight) const {
  const std::string reversalNote = reversal.empty() ? std::string() : ReversalDueNote(reversal);
  CTranData row;
  if (!RunGuarded(method_ + " (the request's row)", [&] { row = requestRow(); })) {
    Audit(method_, "KdrCom transaction of unknown outcome, " + reason);
    return;
  }
  CErrorLog().Write(
      ReportUnknownOutcome(method_, row, reversalNote.empty() ? reason : reason + "; " + reversalNote, "KdrCom"));
  CTranData unknown;
  static_cast<TQVTransactionValues&>(unknown) = UnknownOutcomeRow(row, reason, reversalNote);
  bool stored = false;
  const auto keep = [&](const std::string& lateNote) {
    // The host's answer came already, after the call ended: the row says so from the start.
    if (!lateNote.empty()) unknown.DESCRIPTION = WithLateAnswerNote(unknown.DESCRIPTION, lateNote);
    stored = Store(unknown);
  };
  if (lateRow_ != nullptr) {
    lateRow_->KeepRow(reversal, keep);
  } else {
    keep({});
  }
  if (!stored && inFlight != nullptr) inFlight->Leave();
}

HRESULT CRetailFrame::AnswerNotKept(const CTranData& row, TCallInFlight* inFlight) const {
  const char* reason = IsFirstProcessorApproval(row.RESULTCODE) ? kApprovalNotKept : kAnswerNotKept;
  if (inFlight != nullptr) inFlight->Leave(reason);
  CErrorLog().Write(ReportUnknownOutcome(method_, row, reason, "KdrCom"));
  reporter_.ReportComError(kRowNotStoredResult);
  SetThreadErrorInfo(WithOutcomeUnknown(LoadComString(ErrorStringId(kRowNotStoredResult)) + " - " + reason));
  return kRowNotStoredResult;
}

int CRetailFrame::Validate(const CTranData& row, CTranData& last) const {
  try {
    return CValidateTransaction().Validate(row, &last);
  } catch (...) {
    LogCaughtError("CValidateTransaction::Validate (" + method_ + " stores the host's answer unchecked)");
    return 0;
  }
}

void CRetailFrame::NoteHostTotalLacks(const CTranData& last, const CTranData& current) const {
  const auto named = [](const CTranData& row) {
    return row.ACCOUNTX + " - " + row.AMT + " - " + TranKindText(row.TRANTYPE) + " - batch " + row.BATCHNO +
           " item " + row.ITEMNO;
  };
  const std::string text = "the host's batch total " + current.BATCHAMT + ", given with the answer to (" +
                           named(current) + "), lacks the transaction before it, row " + last.QVID + " (" +
                           named(last) +
                           "): the host reversed it or started its total again. Nothing was sent again; the row "
                           "says \"" + kHostTotalLacksNote + "\" until the owner settles it with the processor";
  bool marked = false;
  (void)RunGuarded(method_ + " (the mark of row " + last.QVID + ")", [&] {
    // By the rule of every writer of a row's notes: on the notes the row has
    // now, not on those the check read, which a reversal's settling may have
    // changed since.
    CQVDatabase database;
    marked = RewriteRowNotes(database, last.QVID, kTotalMarkWriter, [](const TRowNotes& now) {
               TRowNotes next = now;
               next.Description = WithHostTotalLacksNote(now.Description);
               return std::optional<TRowNotes>(next);
             }) == TRowNotesWritten::Written;
  });
  const std::string logged = method_ + ": " + text + (marked ? "" : " (the mark could not be written)");
  CErrorLog().Write(logged);
  AuditHostOutcome(method_, logged, "KdrCom", TEventType::Warning);
}

bool CRetailFrame::Store(const CTranData& row) const {
  bool stored = false;
  // The writer logs its own failure; opening the database may fail first.
  (void)RunGuarded("CDatabase::AddRecordData", [&] { stored = CDatabase().AddRecordData(row); });
  if (stored) return true;
  CErrorLog().Write("Error in " + method_ + ": the host's answer was not stored (" + row.ACCOUNTX + ", amount " +
                    row.AMT + ", action code " + row.RESULTCODE + ", approval code " + row.APPROVALCODE + ")");
  AuditRowNotStored(method_, row);
  return false;
}

HRESULT CRetailFrame::Finish(std::string_view answerText, std::string& answer, const TRetailCourse& course,
                             const TBuffer& message, std::int32_t length) {
  answer.assign(answerText.substr(0, std::min(kAnswerBuffer - 1, course.AnswerWidth)));
  if (course.KeepsLastRequest) engine_.SetLastRequest(message.data(), length);
  return S_OK;
}

}  // namespace quorlen
