#include "server/processors/base/processor_rows.h"

#include <charconv>
#include <memory>

#include "common/base/qv_constants.h"
#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/store/qv_database.h"
#include "common/store/row_spool.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"
#include "platform/local_server/hresult.h"
#include "server/processors/base/processing_texts.h"

namespace quorlen {

namespace {

// The id of a row's QVID text; false for a text that is none (no row).
bool RowId(const std::string& qvid, int64_t& value) {
  const auto [end, error] = std::from_chars(qvid.data(), qvid.data() + qvid.size(), value);
  return !qvid.empty() && error == std::errc() && end == qvid.data() + qvid.size();
}

}  // namespace

int64_t NewestRowId(int processor) {
  TQVDatabase database;
  // Under the busy rule: another program's write holds the database for a moment only.
  database.ExecWaiting("select max(qvid) from qvtransaction where qvprocessor = " + std::to_string(processor));
  int64_t id = 0;
  return database.Next() && RowId(database.Column(1).AsString(), id) ? id : kNoRow;
}

bool IsNewerRow(const std::string& qvid, int64_t before) {
  int64_t id = 0;
  return RowId(qvid, id) && id > before;
}

namespace {

int ProcessorOf(TLinkServer link) { return link == TLinkServer::KdrCom ? 1 : 3; }

// The server's own flush of a link's spool waits for no one: the point of
// sale is waiting, and the row's file serves until the link flushes it.
constexpr TQVRetryPolicy kNoWait{1, std::chrono::milliseconds(0)};

}  // namespace

TCallMark MarkBeforeCall(TLinkServer link) {
  TCallMark mark;
  // The spool first: a row flushed between the two looks is then stored
  // no later than the newest row read, never taken for the call's.
  mark.NewestSpooled = TQVRowSpool::Sequence(LinkServerSpool(link).NewestFile());
  mark.NewestRow = NewestRowId(ProcessorOf(link));
  mark.JournalSequence = LinkServerJournal(link, EventSourceServer).LastSequence();
  return mark;
}

bool LinkEndedBeforeItsJournal(TLinkServer link, const TCallMark& mark) {
  try {
    // The number is kept before the entry is written: one begun and cut
    // off by the end counts as journalled.
    if (LinkServerJournal(link, EventSourceServer).LastSequence() != mark.JournalSequence) return false;
    if (TQVRowSpool::Sequence(LinkServerSpool(link).NewestFile()) > mark.NewestSpooled) return false;
    return NewestRowId(ProcessorOf(link)) <= mark.NewestRow;
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: LinkEndedBeforeItsJournal- ") + e.what());
    return false;
  }
}

bool SpooledRowOfTheCall(TLinkServer link, const TCallMark& mark, const std::string& method,
                         TQVTransactionValues& row) {
  TQVRowSpool spool = LinkServerSpool(link);
  const std::string name = spool.NewestFile();
  if (TQVRowSpool::Sequence(name) <= mark.NewestSpooled) return false;
  try {
    TQVDatabase database;
    database.SetRetryPolicy(kNoWait);
    spool.Flush(database);
  } catch (const EQuorlenError&) {
    // Still busy (or the row cannot go in now): the file answers.
  }
  // Gone: a flush (this one or the link server's) has stored it.
  if (!spool.Read(name, row)) return false;
  TransactLog(true, 0, method + ": the host's answer is " + kStoredLater + ", the database is busy (" + row.ACCOUNTX +
                           " - " + row.AMT + " - action code " + row.RESULTCODE + " - approval code " + row.APPROVALCODE + ")");
  return true;
}

bool LinkEndedAfterItsRow(TLinkServer link, const TCallMark& mark, const std::string& method, HRESULT result) {
  if (result != local_server_error::Disconnected) return false;
  const bool spooled = TQVRowSpool::Sequence(LinkServerSpool(link).NewestFile()) > mark.NewestSpooled;
  if (!spooled && NewestRowId(ProcessorOf(link)) <= mark.NewestRow) return false;
  TransactLog(true, 0, method + ": the link server ended after it kept the host's answer; the answer is its row");
  return true;
}

void DeclineNotRecorded(TQVTran& tran, const std::string& method, const std::string& processorName) {
  tran.RESULT_SUCCESS = false;
  tran.RESULT_DESCRIPTION = kResultNotRecorded;
  TransactLog(true, 0, "ERROR: " + method + "- " + kResultNotRecorded);
  AuditLinkError(method, std::string(kResultNotRecorded) + " (" + MaskAccount(tran.ACCOUNT) + " - " + tran.AMOUNT + ")",
                 processorName);
}

void WithholdApproval(TQVTran& tran) {
  const TQVTransactionValues unknown = UnknownOutcomeRow({}, kApprovalNotKept);
  tran.RESULT_SUCCESS = false;
  tran.RESULT_APPROVALCODE = unknown.RESULTCODE;
  tran.RESULT_DESCRIPTION = unknown.DESCRIPTION;
  tran.QVID.clear();
  TransactLog(true, 0, "ERROR: " + std::string(kApprovalNotKept) + "; the outcome is told as unknown (" +
                           MaskAccount(tran.ACCOUNT) + " - " + tran.AMOUNT + ")");
}

bool JournalCall(TCallJournal& journal, std::optional<TCallInFlight>& inFlight, const TQVTransactionValues& request,
                 const std::string& method, TQVTran& tran) {
  if (BeginJournalledCall(journal, inFlight, request, method)) return true;
  tran.RESULT_SUCCESS = false;
  tran.RESULT_APPROVALCODE.clear();
  tran.RESULT_DESCRIPTION = kNotJournalledText;
  return false;
}

void AuditLinkError(const std::string& method, const std::string& text, const std::string& processorName) {
  // The program's writer; without one (a caller outside the server) an own one.
  std::unique_ptr<TSysEventLog> own;
  TSysEventLog* audit = SysEventLog();
  if (audit == nullptr) {
    own = std::make_unique<TSysEventLog>(EventSourceServer);
    audit = own.get();
  }
  audit->ReportEvent(9, {audit->DefaultUser(), TSysEventLog::LoggedOnUserName(), method, text, processorName},
                     TEventType::Error);
}

}  // namespace quorlen
