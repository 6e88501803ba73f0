/*
 * Words and records what became of an earlier capture that a new completion was to replace, and
 * reads back from stored rows what an interrupted completion had done. RestoreOutcome picks the
 * outcome, and TellReplacedCapture turns it into text for the clerk and, where the table asks for
 * it, an audit warning. Separately, LineCaptures gathers the voids and settlements of one request
 * line, and AnsweredFromNewestRow judges from them whether the newest row may serve as the answer.
 */
#include "server/processors/base/replaced_capture.h"

#include <algorithm>
#include <iterator>

#include "common/base/qv_constants.h"
#include "common/base/text_helpers.h"
#include "common/store/qv_database.h"
#include "common/store/row_spool.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"

namespace quorlen {

namespace {

using R = TReplacedCapture;

// Each outcome needs a row here, because ReplacedWordsOf dereferences its search result without
// testing for the end.
constexpr TReplacedCaptureWords kReplacedCaptureWords[] = {
    {R::Restored, "the earlier completion of {A} stands", false},
    {R::NotRestored, "the earlier completion of {A} was voided and could not be made again: the Pre-Auth is not "
                     "captured and must be completed again", true},
    {R::NewUnknown, "the earlier completion of {A} was voided", true},
    {R::VoidUnknown, "the earlier completion of {A} may have been voided: see whether it stands", true},
    {R::RestoreUnknown, "the earlier completion of {A} was voided and made again with no answer: see whether it "
                        "stands", true},
    {R::CutByEnd, "the earlier completion was voided or may have been before the program ended: see which "
                  "completion stands", true},
};

constexpr const char* kReplacedAmountMark = "{A}";
constexpr const char* kReplacedVoidType = "6";

const TReplacedCaptureWords& ReplacedWordsOf(TReplacedCapture outcome) {
  return *std::find_if(std::begin(kReplacedCaptureWords), std::end(kReplacedCaptureWords),
                       [outcome](const TReplacedCaptureWords& w) { return w.Outcome == outcome; });
}

}  // namespace

std::span<const TReplacedCaptureWords> ReplacedCaptureWords() { return kReplacedCaptureWords; }

TReplacedCapture RestoreOutcome(bool restored, TOutcome restoreOutcome) {
  if (restored) return R::Restored;
  // Only these three outcomes prove that no money moved; whatever else comes back counts as
  // RestoreUnknown.
  const bool movedNothing = restoreOutcome == TOutcome::Declined || restoreOutcome == TOutcome::NotSent ||
                            restoreOutcome == TOutcome::TakenBack;
  return movedNothing ? R::NotRestored : R::RestoreUnknown;
}

std::string ReplacedCaptureText(TReplacedCapture outcome, const std::string& earlierAmount) {
  std::string text = ReplacedWordsOf(outcome).Words;
  const std::size_t at = text.find(kReplacedAmountMark);
  // With "27.00", Restored reads "the earlier completion of 27.00 stands". The CutByEnd words
  // carry no mark, so the amount is ignored there.
  if (at != std::string::npos) text.replace(at, std::string(kReplacedAmountMark).size(), earlierAmount);
  return text;
}

void TellReplacedCapture(TQVTran& tran, TReplacedCapture outcome, const std::string& earlierAmount,
                         const std::string& operation) {
  const std::string words = ReplacedCaptureText(outcome, earlierAmount);
  // The new capture's own words stay in front; a blank description is replaced, so the text never
  // starts with a bare dash.
  tran.RESULT_DESCRIPTION = Trim(tran.RESULT_DESCRIPTION).empty() ? words : tran.RESULT_DESCRIPTION + " - " + words;
  if (!ReplacedWordsOf(outcome).Warned) {
    TransactLog(false, 0, operation + "- " + words);
    return;
  }
  const std::string text = "the Pre-Auth of " + MaskAccount(tran.ACCOUNT) + " may have no capture: " + words +
                           " (completion asked " + Trim(tran.AMOUNT) + ")";
  TransactLog(true, 0, "WARNING: " + operation + "- " + text);
  AuditHostOutcome(operation, text, EventSourceServer, TEventType::Warning);
}

TLineCaptures LineCaptures(TQVDatabase& database, const std::string& line) {
  TLineCaptures captures;
  // An empty line would otherwise match every mark that ends in its first '@'.
  if (line.empty()) return captures;
  // The join below needs this column. Without it the result stays empty, which
  // AnsweredFromNewestRow takes as no void made.
  database.ExecWaiting("select count(*) from pragma_table_info('QVSPOOLED') where upper(name) = 'QVID'");
  if (!database.Next() || database.Column(1).AsInteger() == 0) return captures;
  // The line follows the first '@' of each call's mark (call_journal.h).
  database.ExecWaiting(
      "select trim(t.TRANTYPE), trim(t.RESULTCODE) from QVSPOOLED s join QVTRANSACTION t on t.QVID = s.QVID"
      " where instr(s.SPOOLID, '@') > 0 and substr(s.SPOOLID, instr(s.SPOOLID, '@') + 1) = ?",
      {line});
  const std::string settlement = TQVDatabase::TranTypeCode("CreditCardSettle");
  while (database.Next()) {
    const std::string type = database.Column(1).AsString();
    const std::string code = database.Column(2).AsString();
    // A declined void is passed over, since it left the capture standing; one of unknown outcome
    // counts as if it had voided.
    if (type == kReplacedVoidType && (code == "00" || IsFirstProcessorApproval(code) || IsUnknownOutcome(code))) {
      captures.VoidedACapture = true;
    }
    if (type == settlement) ++captures.Settlements;
  }
  return captures;
}

bool AnsweredFromNewestRow(const TLineCaptures& line, bool newestApprovedSettlement) {
  // After a void, one approved settlement gives true. A declined settlement followed by an
  // approved remake counts 2 and gives false, although the newest row is approved.
  return !line.VoidedACapture || (newestApprovedSettlement && line.Settlements == 1);
}

}  // namespace quorlen
