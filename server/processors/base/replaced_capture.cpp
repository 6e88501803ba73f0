#include "server/processors/base/replaced_capture.h"

#include <algorithm>
#include <iterator>

#include "common/base/qv_constants.h"
#include "common/base/text_helpers.h"
#include "common/store/qv_database.h"
#include "common/store/row_spool.h"
#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"

namespace quorlen {

namespace {

using R = TReplacedCapture;

constexpr TReplacedCaptureWords kReplacedCaptureWords[] = {
    {R::Restored, "the earlier completion of {A} stands", false},
    {R::NotRestored, "the earlier completion of {A} was voided and could not be made again: the Pre-Auth is not "
                     "captured; complete it again", true},
    {R::NewUnknown, "the earlier completion of {A} was voided", true},
    {R::CutByEnd, "the earlier completion was voided before the program ended: see which completion stands", true},
};

constexpr const char* kAmountMark = "{A}";
constexpr const char* kVoidType = "6";

const TReplacedCaptureWords& WordsOf(TReplacedCapture outcome) {
  return *std::find_if(std::begin(kReplacedCaptureWords), std::end(kReplacedCaptureWords),
                       [outcome](const TReplacedCaptureWords& w) { return w.Outcome == outcome; });
}

}  // namespace

std::span<const TReplacedCaptureWords> ReplacedCaptureWords() { return kReplacedCaptureWords; }

std::string ReplacedCaptureText(TReplacedCapture outcome, const std::string& earlierAmount) {
  std::string text = WordsOf(outcome).Words;
  const std::size_t at = text.find(kAmountMark);
  if (at != std::string::npos) text.replace(at, std::string(kAmountMark).size(), earlierAmount);
  return text;
}

void TellReplacedCapture(TQVTran& tran, TReplacedCapture outcome, const std::string& earlierAmount,
                         const std::string& operation) {
  const std::string words = ReplacedCaptureText(outcome, earlierAmount);
  tran.RESULT_DESCRIPTION = Trim(tran.RESULT_DESCRIPTION).empty() ? words : tran.RESULT_DESCRIPTION + " - " + words;
  if (!WordsOf(outcome).Warned) {
    TransactLog(false, 0, operation + "- " + words);
    return;
  }
  const std::string text = "the Pre-Auth of " + MaskAccount(tran.ACCOUNT) + " may have no capture: " + words +
                           " (completion asked " + Trim(tran.AMOUNT) + ")";
  TransactLog(true, 0, "WARNING: " + operation + "- " + text);
  AuditHostOutcome(operation, text, EventSourceServer, TEventType::Warning);
}

bool LineVoidedACapture(TQVDatabase& database, const std::string& line) {
  if (line.empty()) return false;
  database.ExecWaiting("select count(*) from pragma_table_info('QVSPOOLED') where upper(name) = 'QVID'");
  if (!database.Next() || database.Column(1).AsInteger() == 0) return false;
  // The line follows the first '@' of each call's mark (call_journal.h).
  database.ExecWaiting(
      "select t.RESULTCODE from QVSPOOLED s join QVTRANSACTION t on t.QVID = s.QVID where instr(s.SPOOLID, '@') > 0"
      " and substr(s.SPOOLID, instr(s.SPOOLID, '@') + 1) = ? and trim(t.TRANTYPE) = ?",
      {line, kVoidType});
  while (database.Next()) {
    const std::string code = Trim(database.Column(1).AsString());
    if (code == "00" || IsFirstProcessorApproval(code)) return true;
  }
  return false;
}

}  // namespace quorlen
