#include "server/loop/stored_line_answers.h"

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "common/base/qv_constants.h"
#include "common/com/outcome_words.h"
#include "common/store/call_journal.h"
#include "common/store/qv_database.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/transact_log.h"
#include "server/core/not_sent_lines.h"
#include "server/core/tran_utilities.h"
#include "server/intake/replay_folder.h"
#include "server/loop/unbegun_requests.h"
#include "server/processing/offline_approvals.h"
#include "server/processing/offline_line_keeping.h"
#include "server/processing/offline_requests.h"
#include "server/processing/unkept_lines_note.h"
#include "server/processing/unkept_replay_lines.h"
#include "server/processors/base/replaced_capture.h"
#include "server/processors/efsnet/concord_chains.h"
#include "server/processors/gift/gift_row_answers.h"

namespace quorlen {

namespace {

// What an answer is built from: the columns of the line's row.
struct TStoredOutcome {
  std::string QVID;
  std::string Processor;
  std::string ResultCode;
  std::string ApprovalCode;
  std::string Description;
  std::string AvsResult;
  std::string CvvResult;
  std::string ItemNo;
  std::string BatchNo;
  std::string Cents;
  std::string GiftBalance;
  std::string TranType;
  // What a completion's line did to the captures (replaced_capture.h).
  TLineCaptures Captures;
};

constexpr const char* kFirstProcessor = "1";
constexpr const char* kEfsNetProcessor = "2";
constexpr const char* kGiftProcessor = "3";
constexpr const char* kEfsNetApproval = "00";

bool ReadOutcome(TQVDatabase& database, const std::string& line, TStoredOutcome& outcome) {
  if (!database.RowOfRequestLine(line, outcome.QVID)) return false;
  database.ExecWaiting(
      "select QVPROCESSOR, RESULTCODE, APPROVALCODE, DESCRIPTION, AVSRESULT, CVVRESULT, ITEMNO, BATCHNO, AMT, "
      "GIFT_BALANCEAMT, TRANTYPE from QVTRANSACTION where QVID = ?",
      {outcome.QVID});
  if (!database.Next()) return false;
  std::string* const columns[] = {&outcome.Processor, &outcome.ResultCode, &outcome.ApprovalCode,
                                  &outcome.Description, &outcome.AvsResult, &outcome.CvvResult,
                                  &outcome.ItemNo, &outcome.BatchNo, &outcome.Cents, &outcome.GiftBalance,
                                  &outcome.TranType};
  int n = 1;
  for (std::string* column : columns) *column = database.Column(n++).AsString();
  outcome.Captures = LineCaptures(database, line);
  return true;
}

// Whether a link server's journal holds the call of the line: it is still
// with the host, or its row still to be stored. An entry that cannot be read
// names no line; its link server deals with it.
bool CallInFlight(const std::string& line) {
  std::set<std::string> lines;
  (void)KeptCallLines(LinkCallJournals(), lines);
  return lines.count(line) != 0;
}

// A stored amount's cents whatever its sign, which a gift row may keep
// after the digits ("1000+").
bool StoredCents(std::string text, long long& cents) {
  std::erase(text, '+');
  const bool negative = std::erase(text, '-') > 0;
  if (text.empty()) return false;
  char* end = nullptr;
  cents = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0') return false;
  if (negative) cents = -cents;
  return true;
}

// Only what the row can say is compared: the row of a batch request holds
// the batch's totals, and one of a request that names no amount (a gift
// replacement moves the balance it finds) the amount its calls worked out.
bool SameAmount(const TStoredOutcome& outcome, const TQVTran& tran) {
  const long long asked = std::llabs(StrToPennies(tran.AMOUNT));
  if (tran.IsBatch() || asked == 0) return true;
  long long stored = 0;
  return StoredCents(outcome.Cents, stored) && std::llabs(stored) == asked;
}

// The line's result as the processor's link sets it from its row. A row of
// unknown outcome says so whatever its link; one of a processor whose link is
// not known here answers no more than its row says: not approved, its code
// and description.
void SetResult(const TStoredOutcome& outcome, TQVTran& tran) {
  tran.QVID = outcome.QVID;
  tran.RESULT_SUCCESS = false;
  const bool first = outcome.Processor == kFirstProcessor;
  const bool known = first || outcome.Processor == kEfsNetProcessor || outcome.Processor == kGiftProcessor;
  const bool newestSettlement = !first && outcome.ResultCode == kEfsNetApproval &&
                                outcome.TranType == TQVDatabase::TranTypeCode("CreditCardSettle");
  if (tran.TRANSACTIONTYPE == ttForce && !AnsweredFromNewestRow(outcome.Captures, newestSettlement)) {
    // The earlier capture was voided; whether the new one, or the earlier
    // one made again, stands is more than the newest row says.
    const TQVTransactionValues unknown = UnknownOutcomeRow({}, kEndedBetweenCalls);
    const bool ownWords = IsUnknownOutcome(outcome.ResultCode);
    tran.RESULT_DESCRIPTION = ownWords ? outcome.Description : unknown.DESCRIPTION;
    tran.RESULT_APPROVALCODE = unknown.RESULTCODE;
    TellReplacedCapture(tran, TReplacedCapture::CutByEnd, "", "AnswerStoredLines");
    return;
  }
  if (IsUnknownOutcome(outcome.ResultCode) || !known) {
    tran.RESULT_DESCRIPTION = outcome.Description;
    tran.RESULT_APPROVALCODE = outcome.ResultCode;
    return;
  }
  if (outcome.Processor == kGiftProcessor) {
    TQVTransactionValues row;
    row.RESULTCODE = outcome.ResultCode;
    row.DESCRIPTION = outcome.Description;
    row.AMT = outcome.Cents;
    row.GIFT_BALANCEAMT = outcome.GiftBalance;
    GiftAnswerFromRow(row, tran);
    return;
  }
  const bool approved = first ? IsFirstProcessorApproval(outcome.ResultCode) : outcome.ResultCode == kEfsNetApproval;
  if (approved && !first && ConcordCallLeadsOn(tran.TRANSACTIONTYPE, outcome.TranType)) {
    // Stopped between its calls: what the first ones moved stands alone.
    const TQVTransactionValues unknown = UnknownOutcomeRow({}, kEndedBetweenCalls);
    tran.RESULT_DESCRIPTION = unknown.DESCRIPTION;
    tran.RESULT_APPROVALCODE = unknown.RESULTCODE;
    return;
  }
  tran.RESULT_SUCCESS = approved;
  if (!approved) {
    tran.RESULT_DESCRIPTION = outcome.Description;
    tran.RESULT_APPROVALCODE = outcome.ResultCode;
    return;
  }
  tran.RESULT_DESCRIPTION = "Approved";
  tran.RESULT_APPROVALCODE = outcome.ApprovalCode.empty() ? "000000" : outcome.ApprovalCode;
  if (tran.RESULT_APPROVALCODE.size() < 6) tran.RESULT_APPROVALCODE.resize(6, ' ');
  tran.RESULT_AVSRESULTCODE = outcome.AvsResult;
  tran.RESULT_CVRESULTCODE = outcome.CvvResult;
  tran.RESULT_ITEMNO = outcome.ItemNo;
  tran.RESULT_BATCHNO = outcome.BatchNo;
}

// The outcome of the line, waiting while a link server has its call in flight.
bool StoredOutcomeOf(TQVDatabase& database, const std::string& line, std::chrono::milliseconds inFlightWait,
                     TStoredOutcome& outcome) {
  const auto deadline = std::chrono::steady_clock::now() + inFlightWait;
  while (!ReadOutcome(database, line, outcome)) {
    if (std::chrono::steady_clock::now() >= deadline || !CallInFlight(line)) {
      // The entry may have gone with its row stored just now.
      return ReadOutcome(database, line, outcome);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

// The first line of a held request its format could not keep (StopBeforeNextLine
// says so once one was not kept), told after each line answered: its index,
// and the journal's size and the count answered here before it.
struct TUnplacedFrom {
  int index = -1;
  std::size_t journalSize = 0;
  int answered = 0;
  std::size_t lastSize = 0;
  int lastAnswered = 0;
  bool begun = false;

  void After(const THeldRequest& held, int answeredHere) {
    if (index < 0 && begun && held.format->StopBeforeNextLine() != nullptr) {
      index = held.answered - 1;
      journalSize = lastSize;
      answered = lastAnswered;
    }
    begun = true;
    lastSize = held.journal.size();
    lastAnswered = answeredHere;
  }
};

}  // namespace

int AnswerStoredLines(THeldRequest& held, std::chrono::milliseconds inFlightWait,
                      const std::function<bool(int index)>& neverWent, int* notSent) {
  if (held.format == nullptr || held.fileKey.empty() || held.answered >= held.total) return 0;
  // Answers go on only after a journal that stands whole (none cut in its write).
  if (!held.journal.empty() && held.format->AnswerFromJournal(held.journal).empty()) return 0;
  int answered = 0;
  // Where the replay's first line its ".err" file could not take begins in
  // the answers: the answers from there are cut off should that line and
  // those after it find no place at all.
  TUnplacedFrom unplaced;
  try {
    TQVDatabase database;
    // Lines a replay put in the offline file before a kill took their
    // answers from its journal: answered again, they stay only there. Only
    // a replay's lines are ever put there.
    const std::set<std::string> inOfflineFile =
        InLocalTran(held.requestPath) ? UnkeptLinesInOfflineFile(held.fileKey) : std::set<std::string>();
    while (held.answered < held.total) {
      unplaced.After(held, answered);
      const int index = held.answered;
      TStoredOutcome outcome;
      const std::string lineKey = HeldLineKey(held.fileKey, index);
      const bool standsOffline = inOfflineFile.count(lineKey) != 0;
      held.format->AnswersLineInOfflineFile(standsOffline);
      if (!StoredOutcomeOf(database, lineKey, inFlightWait, outcome)) {
        const std::string where = "Request file " + held.requestPath + " line " + std::to_string(index + 1);
        // A line with no row answered as `set` says, its journal entry added
        // and the trace told `said`; false when the line cannot be read.
        const auto answerWithoutRow = [&](const std::function<void(TQVTran&)>& set, bool countsNotSent,
                                          const std::string& said) {
          std::string entry;
          if (!held.format->AnswerEntryOf(held.requestPath, index, set, entry, lineKey)) {
            TransactLog(true, 0, "ERROR: " + where + " cannot be read; it is not answered");
            return false;
          }
          held.journal += entry;
          ++held.answered;
          if (countsNotSent && notSent != nullptr) ++*notSent;
          ++answered;
          TransactLog(false, 0, where + said);
          return true;
        };
        // Without a row it went to no host: the replay that kept it had
        // answered it not sent.
        if (standsOffline) {
          if (!answerWithoutRow(SetStoppedBeforeSent, true,
                                " never went to a host; it is answered " + std::string(kNotSentNote) + ", kept in " +
                                    OfflineRequestFilePath() + " where it was put before the server stopped")) {
            break;
          }
          continue;
        }
        // An offline line's home is the offline file: its keeping is
        // finished and it is answered as it was to be.
        if (OfflineLineNoted(lineKey)) {
          if (!answerWithoutRow([&](TQVTran& tran) { AnswerNotedOfflineLine(lineKey, tran); }, false,
                                " is answered as the offline line it was being kept as")) {
            break;
          }
          continue;
        }
        if (held.answered == 0 || !neverWent || !neverWent(index)) break;
        if (!answerWithoutRow(SetStoppedBeforeSent, true,
                              " never went to a host before the server stopped; it is answered " +
                                  std::string(kNotSentNote))) {
          break;
        }
        continue;
      }
      // The row is the line's by the identity its call carried: it answers
      // the line. An amount of its own is the owner's to look at, never a
      // reason to leave the point of sale without its answer.
      bool agrees = true;
      std::string entry;
      const bool read = held.format->AnswerEntryOf(
          held.requestPath, index,
          [&](TQVTran& tran) {
            agrees = SameAmount(outcome, tran);
            SetResult(outcome, tran);
            // A replayed line's outcome is kept for its follow-ups naming
            // OFFLIN, as when it is answered at once.
            if (InLocalTran(held.requestPath)) KeepReplayedOriginal(tran);
          },
          entry, lineKey);
      const std::string where = "Request file " + held.requestPath + " line " + std::to_string(index + 1);
      if (!read) {
        TransactLog(true, 0, "ERROR: " + where + " cannot be read; it is not answered from its stored row " +
                                 outcome.QVID);
        break;
      }
      if (!agrees) {
        const std::string text = where + ": its stored row " + outcome.QVID +
                                 " names another amount; the line is answered from the row";
        TransactLog(true, 0, "WARNING: " + text);
        AuditHostOutcome("AnswerStoredLines", text, EventSourceServer, TEventType::Warning);
      }
      held.journal += entry;
      ++held.answered;
      ++answered;
      TransactLog(false, 0, where + " is answered from its stored row " + outcome.QVID +
                                (standsOffline ? ", kept in " + OfflineRequestFilePath() +
                                                     " where it was put before the server stopped"
                                               : std::string()));
    }
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: AnswerStoredLines- ") + e.what());
  }
  held.format->AnswersLineInOfflineFile(false);
  unplaced.After(held, answered);
  // A replayed line answered here that its ".err" file could not take.
  if (!KeepUnkeptReplayLines(held.format->TakeUnkeptLines(), held.requestPath) && unplaced.index >= 0) {
    // Kept nowhere: unanswered, the request stays held for them.
    held.journal.resize(unplaced.journalSize);
    held.unplacedLines = held.total - unplaced.index;
    held.answered = unplaced.index;
    held.answer.clear();
    return unplaced.answered;
  }
  if (answered > 0 && held.answered == held.total) {
    held.answer = answered == held.total ? held.format->AnswerOfBuiltEntries()
                                         : held.format->AnswerFromJournal(held.journal);
  }
  return answered;
}

}  // namespace quorlen
