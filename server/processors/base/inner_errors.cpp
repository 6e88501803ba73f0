#include "server/processors/base/inner_errors.h"

#include <exception>
#include <utility>

#include "common/base/qv_constants.h"
#include "common/com/link_failures.h"
#include "common/com/outcome_words.h"
#include "common/store/call_journal.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/transact_log.h"
#include "platform/local_server/server_connection.h"
#include "server/processors/base/processing_texts.h"

namespace quorlen {

namespace {

struct TCallMarkState {
  TCallReach reach = TCallReach::NotSent;
  bool reversalDue = false;
  // A call of a step around this one went before it: the transaction is no
  // longer unsent, whatever this step sent.
  bool earlierCall = false;
};

thread_local TCallMarkState mark;
// The guarded steps under way in this thread: the outermost is the
// transaction's, and nothing of its mark stays for the next transaction.
thread_local int depth = 0;

// The step's own mark from its start; at its end the step's mark goes on to
// the step around it, unless the step sent nothing.
class TStepMark {
 public:
  TStepMark() : outer_(mark) {
    const bool earlier = depth > 0 && (outer_.reach != TCallReach::NotSent || outer_.earlierCall);
    mark = {TCallReach::NotSent, false, earlier};
    ++depth;
  }
  ~TStepMark() {
    if (--depth == 0) {
      mark = {};
    } else if (mark.reach == TCallReach::NotSent) {
      mark = outer_;
    } else {
      mark.earlierCall = outer_.earlierCall;
    }
  }
  TStepMark(const TStepMark&) = delete;
  TStepMark& operator=(const TStepMark&) = delete;
  // The step ended without an error: whatever its call gave is in the record.
  static void Ended() {
    if (mark.reach == TCallReach::MayHaveGone) mark = {TCallReach::Answered, false, mark.earlierCall};
  }

 private:
  TCallMarkState outer_;
};

}  // namespace

std::string ErrorMessageOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown exception";
  }
}

TCallReach CurrentCallReach() { return mark.reach; }

void MarkCallMayHaveGone(bool reversalDue) { mark = {TCallReach::MayHaveGone, reversalDue, mark.earlierCall}; }

void MarkCallAnswered() { mark = {TCallReach::Answered, false, mark.earlierCall}; }

TLinkServerCallMark::TLinkServerCallMark() : deliveredBefore_(RequestsDelivered()) {}

TLinkServerCallMark::~TLinkServerCallMark() {
  if (answered_ || RequestsDelivered() != deliveredBefore_) MarkCallMayHaveGone();
}

void AnswerInnerError(TQVTran& tran, const std::string& operation, const std::string& message) {
  TCallReach reach = mark.reach;
  // A step that sent nothing after an earlier call of the transaction went
  // leaves it of unknown outcome all the same.
  if (reach == TCallReach::NotSent && mark.earlierCall) reach = TCallReach::MayHaveGone;
  AnswerInnerError(tran, operation, message, reach, mark.reversalDue);
}

void AnswerInnerError(TQVTran& tran, const std::string& operation, const std::string& message, TCallReach reach,
                      bool reversalDue) {
  const std::string error = "ERROR: " + operation + "- " + message;
  switch (reach) {
    case TCallReach::Answered:
      TransactLog(true, 0, error + "; the answer stands as the call's row keeps it");
      return;
    case TCallReach::NotSent:
      tran.ClearResults();
      tran.RESULT_DESCRIPTION = WithNotSent(kProcessingError);
      TransactLog(true, 0, error + "; nothing went to the host: answered " + kNotSentNote);
      return;
    case TCallReach::MayHaveGone:
      break;
  }
  // The link's own words of an outcome it already called unknown stay, with
  // their code.
  if (!SaysOutcomeUnknown(tran.RESULT_DESCRIPTION)) {
    tran.ClearResults();
    tran.RESULT_DESCRIPTION = WithOutcomeUnknown(kProcessingError);
  }
  tran.RESULT_SUCCESS = false;
  if (reversalDue) tran.RESULT_DESCRIPTION = WithReversalDue(tran.RESULT_DESCRIPTION);
  TQVTransactionValues shown;
  shown.ACCOUNT = tran.ACCOUNT;
  shown.AMT = tran.AMOUNT;
  shown.TRANTYPE = tran.GetTranTypeName();
  TransactLog(true, 0, error);
  TransactLog(true, 0, "ERROR: " + ReportUnknownOutcome(operation, shown, kBrokenOffByError, EventSourceServer));
}

void RunGuarded(const std::string& operation, TQVTran& tran, const std::function<void()>& step) {
  const TStepMark own;
  try {
    step();
    TStepMark::Ended();
  } catch (...) {
    AnswerInnerError(tran, operation, ErrorMessageOf(std::current_exception()));
  }
}

bool RunGuardedStep(const std::string& operation, TQVTran& tran, const std::function<bool()>& step) {
  const TStepMark own;
  try {
    const bool approved = step();
    TStepMark::Ended();
    return approved;
  } catch (...) {
    AnswerInnerError(tran, operation, ErrorMessageOf(std::current_exception()));
    return false;
  }
}

void ReadCallRow(const std::string& operation, TQVTran& tran, const std::function<void()>& read) {
  for (int attempt = 1;; ++attempt) {
    try {
      read();
      MarkCallAnswered();
      return;
    } catch (const std::exception& e) {
      if (attempt == 1) {
        TransactLog(true, 0, "ERROR: " + operation + "- " + e.what() + "; the call's row is read again");
        continue;
      }
      AnswerInnerError(tran, operation, e.what());
      return;
    }
  }
}

}  // namespace quorlen
