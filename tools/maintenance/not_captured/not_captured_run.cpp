#include "tools/maintenance/not_captured/not_captured_run.h"

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "platform/logged_text.h"
#include "platform/prompt.h"
#include "platform/safe_file.h"
#include "tools/maintenance/not_captured/forced_mark.h"

namespace quorlen {

namespace {

std::string Question(int n) {
  return std::to_string(n) + " \"AP NOT CAPTURED\" transactions were found. \n\nForce transactions into current batch now?";
}

TForceValues ForceValuesOf(const TNotCapturedRow& row) {
  return {row.account, row.expiry, row.amount, row.approvalCode, row.clerk, row.receipt};
}

// Forces one row under its mark and logs the outcome.
void ForceRow(const TNotCapturedRow& row, const TNotCapturedRunHooks& hooks) {
  hooks.log("Forcing " + MaskAccount(row.account) + " for " + FormatPennies(row.amount) + " (Receipt " +
            row.receipt + ")");
  if (!TakeForForce(row.qvid)) {
    hooks.log(kTakenElsewhere);
    return;
  }
  std::string answerPath;
  try {
    answerPath = hooks.writeForce(ForceValuesOf(row));
  } catch (...) {
    // No request was written: the row may be forced by a later run.
    SetForcedMark(row.qvid, TForcedMark::None);
    throw;
  }
  TForceOutcome outcome;
  try {
    outcome = hooks.waitForce(answerPath);
  } catch (...) {
    // The server took the request, and its answer could not be read: it may
    // have been approved, so the mark stays and the log says why.
    hooks.log(kOutcomeUnknown);
    throw;
  }
  if (outcome.approved) {
    SetForcedMark(row.qvid, TForcedMark::Forced);
    hooks.log("   Approved - " + outcome.message);
    return;
  }
  hooks.log(" ! DECLINED - " + outcome.message);
  if (outcome.found || outcome.requestWithdrawn) {
    SetForcedMark(row.qvid, TForcedMark::None);
  } else {
    hooks.log(kOutcomeUnknown);
  }
}

}  // namespace

std::string NotCapturedLogLine(const std::string& text) {
  // A server's answer quoted here may hold anything: the list shows what
  // every log shows of it.
  return FormatDateTime("mm-dd-yy hh:nn:ss", LocalNow()) + "  " + LoggedLine(TLogSink::NotCapturedResults, text);
}

void SaveNotCapturedLog(const std::vector<std::string>& lines, const std::string& path) {
  // The results name the rows forced (masked card, amount, receipt): the
  // file is its writer's alone.
  const TLogSinkRule& sink = LogSinkRule(TLogSink::NotCapturedResults);
  if (!WriteFileAtomic(path, LoggedFileText(sink.sink, lines), sink.fileMode)) {
    throw EQuorlenError("Cannot write " + path);
  }
}

TNotCapturedRunEnd RunNotCaptured(const LocalDateTime& start, const LocalDateTime& end,
                                  const TNotCapturedRunHooks& hooks) {
  const std::vector<TNotCapturedRow> rows = hooks.load(start, end);
  const int n = CountToForce(rows);
  if (n == 0) {
    ShowInformation(kNothingFound, kNotCapturedCaption);
    return TNotCapturedRunEnd::NothingFound;
  }
  if (!AskYesNo(Question(n), kNotCapturedCaption)) return TNotCapturedRunEnd::NotConfirmed;

  hooks.progress(0, n);
  const std::string rule(73, '-');
  hooks.log(rule);
  hooks.log("Processing \"AP NOT CAPTURED\" transactions for date range " + FormatDateTime("mm-dd-yy", start) +
            " to " + FormatDateTime("mm-dd-yy", end));
  hooks.log(rule);
  int k = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!NeedsForce(rows, i)) continue;
    ++k;
    hooks.count(" " + std::to_string(k) + " / " + std::to_string(n));
    ForceRow(rows[i], hooks);
    hooks.progress(k, n);
    hooks.pump();
  }
  ShowInformation(kProcessingComplete, kNotCapturedCaption);
  hooks.progress(0, n);
  return TNotCapturedRunEnd::Complete;
}

}  // namespace quorlen
