/*
 * Carries the steps around one exchange with the gift-card host: sending the packed request,
 * classing what came back, and storing or auditing the result. RunFZTransaction calls these
 * functions in turn, and the engine's integer result codes become HRESULTs on the way out.
 * Exchange's `sent` flag steers a stored-value failure: with nothing sent it is a plain Fail,
 * otherwise the call keeps a row of unknown outcome and ends in Unanswered. Where a failure needs
 * a longer text, Fail runs first and the thread's error text is replaced after it.
 */
#include "FZCom/com/fz_transaction.h"

#include <exception>
#include <memory>

#include "FZCom/com/fennickcom_module.h"
#include "FZCom/com/fz_errors.h"
#include "FZCom/com/fz_unclaimed_answer.h"
#include "FZCom/messages/answer_echoes.h"
#include "FZCom/storage/record_files.h"
#include "FZCom/storage/tran_history.h"
#include "common/base/text_helpers.h"
#include "common/com/link_failures.h"
#include "common/settings/settings_helpers.h"
#include "common/system/sys_event_log.h"
#include "linkservers/link/traffic_log.h"
#include "linkservers/support/record_texts.h"
#include "platform/error_info.h"

namespace quorlen::fz_transaction {

namespace {

constexpr HRESULT kServerNotRunning = MakeHResult(0x80040030);
constexpr int kResponseError = -1009;
constexpr int kInvalidParameter = -1004;
// Answer cuts longer codes to this width: "12345" is handed back as "1234", while "00" stays "00".
constexpr std::size_t kResponseCodeWidth = 4;
// The event of a transaction entry: the program user, the system user, the
// record name, the text and the source.
constexpr std::uint32_t kTransactionEvent = 9;

// Hands its argument back, so that a caller can report and return in one expression.
HRESULT Report(HRESULT result) {
  FZReportComError(result);
  return result;
}

}  // namespace

HRESULT Fail(int code) { return Report(FZMapResultToHResult(code)); }

HRESULT NotRunning() { return Report(kServerNotRunning); }

int Exchange(const TFZCall& call, const CFZRequest& request, std::span<const char> message, std::string& answer,
             bool& sent, std::function<bool()> beforeFirstByte) {
  // Cleared before the early return below, so that a kind without a row is told as not sent.
  sent = false;
  const TFZEchoRow* kind = FZEchoRowOf(call.Method.Code);
  // Without its row nothing tells this kind's answer from a copy of another's.
  if (kind == nullptr) return kInvalidParameter;
  CFZMsgAgent agent(message.data(), static_cast<std::int32_t>(message.size()), kFZExchangeBudgetMs, call.Api);
  // The traffic log shows a frame as its own layout masks it, whichever
  // request is out.
  agent.SetLogTexts(request.GetLogText(), [](std::string_view frame) { return FZAnswerLogText(frame); });
  // The echo values are computed now and held by the lambda itself, so the check does not read the
  // request again when a frame arrives.
  agent.SetNamesAnother([own = FZEchoValuesOf(request, call.Method.Code)](std::string_view frame) {
    return FZNamesAnother(frame, own);
  });
  // The summary describes this request, so that a frame no request took can be reported beside it.
  agent.SetUnclaimedReport(FZUnclaimedSummary(kind->Kind, request.GetPurchaseAmount(), request.GetAccountNo()),
                           ReportFZUnclaimedAnswer);
  agent.SetBeforeFirstByte(std::move(beforeFirstByte));
  std::array<char, CFZApi::kMessageSize> buffer{};
  const int result = agent.SubmitAndWait(buffer);
  // Only a result of 0 fills `answer`; on a failure the caller's string stays as it was.
  if (result == 0) answer = agent.GetResponse();
  // Read whatever the result is: the caller needs it most after a failure, to tell a request that
  // never left from one the host may have acted on.
  sent = agent.RequestSent();
  return result;
}

HRESULT Unanswered(int code) {
  const HRESULT result = Fail(code);
  // Must follow Fail, which sets the plain text of the code; this puts the same text, marked as of
  // unknown outcome, in its place.
  SetThreadErrorInfo(WithOutcomeUnknown(LoadComString(ErrorStringId(result, FennickComErrors()), FennickComErrors())));
  return result;
}

namespace {

// Masks the whole text once more, though callers mask the account themselves, because a text may
// also carry an exception's message. A failed write of the entry is ignored and does not change
// the call's result.
void AuditTransaction(const TFZCall& call, const std::string& text) {
  // The program's writer; a caller in another process (tests) gets one for the entry.
  std::unique_ptr<TSysEventLog> own;
  // `own` is declared outside the branch so that a writer made here lives until the entry is
  // written.
  TSysEventLog* log = SysEventLog();
  if (log == nullptr) {
    own = std::make_unique<TSysEventLog>(kFennickComEventSource);
    log = own.get();
  }
  (void)log->ReportEvent(kTransactionEvent,
                         {log->DefaultUser(), TSysEventLog::LoggedOnUserName(), call.Method.RecordName,
                          MaskedLogText(text), kFennickComEventSource},
                         TEventType::Warning);
}

}  // namespace

const char* UnrecordedCause(const std::string& hostResponseCode) {
  return IsFZApproval(hostResponseCode) || IsGiftApprovalCode(hostResponseCode) ? kApprovalNotKept : kAnswerNotKept;
}

HRESULT Unrecorded(const TFZCall& call, const TUnrecorded& what, int code) {
  // Written before the failure is built, so the host's response code is on record even though the
  // caller gets only an error.
  AuditTransaction(call, "The host completed the transaction but it was not recorded: account " +
                             MaskAccount(what.Account) + ", amount " + what.Amount + ", response code " +
                             what.HostResponseCode + " (" + what.Reason + "); " + what.Cause +
                             ", its outcome is told as unknown");
  const HRESULT result = Fail(code);
  SetThreadErrorInfo(WithOutcomeUnknown(LoadComString(ErrorStringId(result, FennickComErrors()), FennickComErrors()) +
                                        " - " + what.Cause));
  return result;
}

// Drops at most one closing ETX from the answer, then compares length and content exactly: "AB"
// plus ETX matches a message "AB", but "ABC" does not. The message is compared as it stands, so it
// is expected without an ETX.
bool EchoesRequest(std::string_view answer, std::span<const char> message) {
  if (!answer.empty() && answer.back() == CFZResponse::kETX) answer.remove_suffix(1);
  return answer == std::string_view(message.data(), message.size());
}

HRESULT Refused(const TFZCall& call, const std::string& account, const std::string& answerLog) {
  AuditTransaction(call, "The host's answer was refused, not whole or not an answer to this request: account " +
                             MaskAccount(account) + ", answer " + CTxRxLog::Printable(MaskedLogText(answerLog)));
  return Fail(kResponseError);
}

void KeepUnknownOutcome(const TFZCall& call, CFZTranData row, const std::string& purchaseAmount,
                        const std::string& reason, TCallInFlight* inFlight) {
  // The row may have been read from a refused answer, so its amount is replaced with the one
  // requested. `row` is a copy, and the caller's stays unchanged.
  row.AMT = purchaseAmount;
  (void)ReportUnknownOutcome(std::string("CStoreValue::") + call.Method.RecordName, row, reason,
                             kFennickComEventSource);
  // The outcome has been reported by now, so a store that throws loses the row but not the notice.
  // The exception stops here, and the caller still returns its own failure.
  try {
    CFZTranHistory().AddUnknownOutcome(row, reason);
  } catch (const std::exception& e) {
    AuditTransaction(call, "The row of a transaction of unknown outcome (" + reason + ") was not stored: account " +
                               MaskAccount(row.ACCOUNT) + " (" + e.what() + ")");
    // Reached only when storing failed: the journal entry must then outlive the call, being what
    // the row can later be made from.
    if (inFlight != nullptr) inFlight->Leave();
  }
}

HRESULT Answer(const TFZCall& call, const std::string& hostResponseCode) {
  // `call` is const, but ResponseCode is a reference, so this writes the caller's own string.
  call.ResponseCode = hostResponseCode.substr(0, kResponseCodeWidth);
  return S_OK;
}

int StoreRow(const CFZTranData& record, std::string& reason) {
  try {
    // Opened inside the try, so that a failure to open the history gives -1011 with its reason,
    // just as a failed insert does.
    CFZTranHistory history;
    if (history.AddRecord(record)) return 0;
    reason = "the row was not stored";
  } catch (const std::exception& e) {
    reason = e.what();
  }
  return -1011;
}

int AppendLine(const std::string& line, std::string& reason) {
  const int result = CFZTranFile().Append(line);
  // `reason` is set only on a failure, and the file's own result code is passed on unchanged.
  if (result != 0) reason = "the record file " + std::string(kFzTranFile) + " cannot be written";
  return result;
}

}  // namespace quorlen::fz_transaction
