#include "tools/maintenance/not_captured/not_captured_run.h"

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "platform/ascii_text.h"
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

std::string RowText(const TNotCapturedRow& row) {
  return MaskAccount(row.account) + " for " + FormatPennies(row.amount) + " (Receipt " + row.receipt + ")";
}

using O = TOutcome;
using M = TForcedMark;

// A Force that may stand at the host keeps its mark: the tool never forces
// the row again, whatever came of a reversal, since the owner alone can see
// at the processor what stands.
constexpr TForceOutcomeRule kForceOutcomeRules[] = {
    {O::Approved, "   ", "Approved", M::Forced},  {O::Declined, " ! ", nullptr, M::None},
    {O::NotSent, " ! ", nullptr, M::None},        {O::Unknown, " ? ", nullptr, M::Sent},
    {O::ReversalSent, " ? ", nullptr, M::Sent},   {O::ReversalDue, " ? ", nullptr, M::Sent},
    {O::ReversalDeclined, " ? ", nullptr, M::Sent}, {O::TakenBack, " ? ", nullptr, M::Sent},
};

// Logs the outcome of a Force and sets the row's mark after it.
void EndForce(const TNotCapturedRow& row, TOutcome outcome, const std::string& message,
              const TNotCapturedRunHooks& hooks) {
  const TForceOutcomeRule* rule = ForceOutcomeRuleOf(outcome);
  const TForcedMark mark = rule != nullptr ? rule->markAfter : TForcedMark::Sent;
  hooks.log(ForceResultText(outcome, message));
  if (mark == TForcedMark::Sent) {
    hooks.log(kLeftToCheck);
    return;
  }
  SetForcedMark(row.qvid, mark);
}

// Forces one row under its mark and logs the outcome.
void ForceRow(const TNotCapturedRow& row, const TNotCapturedRunHooks& hooks) {
  hooks.log("Forcing " + RowText(row));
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
    EndForce(row, TOutcome::Unknown, kAnswerUnreadable, hooks);
    throw;
  }
  EndForce(row, ForceOutcomeOf(outcome), outcome.message, hooks);
}

std::string AwaitingText(int count) {
  return std::to_string(count) +
         " \"AP NOT CAPTURED\" transactions were not forced again: an earlier Force of each has an unknown "
         "outcome.  Check them with the processor; the log lists them.";
}

void LogOpening(const LocalDateTime& start, const LocalDateTime& end, const std::vector<TNotCapturedRow>& rows,
                const std::vector<bool>& forcedSince, const TNotCapturedRunHooks& hooks) {
  const std::string rule(73, '-');
  hooks.log(rule);
  hooks.log("Processing \"AP NOT CAPTURED\" transactions for date range " + FormatDateTime("mm-dd-yy", start) +
            " to " + FormatDateTime("mm-dd-yy", end));
  hooks.log(rule);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (AwaitsCheck(rows, i, forcedSince)) hooks.log(RowText(rows[i]) + kAwaitsCheck);
  }
}

}  // namespace

const TForceOutcomeRule* ForceOutcomeRuleOf(TOutcome outcome) {
  for (const TForceOutcomeRule& rule : kForceOutcomeRules) {
    if (rule.outcome == outcome) return &rule;
  }
  return nullptr;
}

TOutcome ForceOutcomeOf(const TForceOutcome& outcome) {
  if (outcome.found) return OutcomeOf(outcome.approved, "", outcome.message);
  return outcome.requestWithdrawn ? TOutcome::NotSent : TOutcome::Unknown;
}

std::string ForceResultText(TOutcome outcome, const std::string& message) {
  const TForceOutcomeRule* rule = ForceOutcomeRuleOf(outcome);
  const std::string sign = rule != nullptr ? rule->sign : " ? ";
  const std::string word = rule != nullptr && rule->word != nullptr ? rule->word : UpperCase(WordsOf(outcome).name);
  return sign + word + " - " + message;
}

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
  // A sale whose Force nobody knew is captured by a Force approved since: it
  // is marked as an approved Force marks it and named no more.
  const std::vector<bool> forcedSince = ForcedSinceUnknown(rows);
  int awaiting = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (forcedSince[i]) MarkForcedSince(rows[i].qvid);
    awaiting += AwaitsCheck(rows, i, forcedSince) ? 1 : 0;
  }
  if (n == 0) {
    if (awaiting == 0) {
      ShowInformation(kNothingFound, kNotCapturedCaption);
    } else {
      LogOpening(start, end, rows, forcedSince, hooks);
      ShowInformation(std::string(kNothingFound) + "\n\n" + AwaitingText(awaiting), kNotCapturedCaption);
    }
    return TNotCapturedRunEnd::NothingFound;
  }
  if (!AskYesNo(Question(n), kNotCapturedCaption)) return TNotCapturedRunEnd::NotConfirmed;

  hooks.progress(0, n);
  LogOpening(start, end, rows, forcedSince, hooks);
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
