#pragma once
// The rule that keeps one transaction's answer from being read as another's:
// a local server's success counts only when the newest stored row of its
// processor is newer than the newest one before the call. Both processor
// links (the first processor's and the gift link) can take it from here.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "common/store/call_journal.h"
#include "common/store/link_row_writers.h"
#include "common/system/transact_log.h"
#include "platform/local_server/hresult.h"
#include "server/core/qv_tran.h"

namespace quorlen {

// Row ids start at 0, so a processor without rows has this one.
inline constexpr int64_t kNoRow = -1;

// The id of the newest stored row of the processor (1 the first processor,
// 3 the gift-card processor); kNoRow when it has none.
int64_t NewestRowId(int processor);

// True when the row id text names a row newer than `before`.
bool IsNewerRow(const std::string& qvid, int64_t before);

// What is known of a link server's rows before a call through it: the newest
// stored row of its processor and the sequence of the newest row it spooled.
// The link server stores or spools the call's row after every row spooled
// before, so the call's row is a spooled one newer than NewestSpooled, or
// else the newest stored row, if newer than NewestRow.
// The sequence its journal had given too: a call the link server ended in
// before it journalled it never went (it journals every call that moves
// money before the first byte).
struct TCallMark {
  int64_t NewestRow = kNoRow;
  uint64_t NewestSpooled = 0;
  uint64_t JournalSequence = 0;
};
TCallMark MarkBeforeCall(TLinkServer link);

// Whether the link server, found ended during a call that it journals,
// ended before it journalled it: its journal gave no number since the mark
// (nor did it store or spool a row). Such a call never went: "not sent",
// nothing reversed. False when it cannot be told.
bool LinkEndedBeforeItsJournal(TLinkServer link, const TCallMark& mark);

// When the link server had to spool the call's row (the database busy past
// its wait): the server flushes that spool at once if the database lets it
// (each row once, as the link server's own flush does) and then reads the
// row from the database as always (false). If the database is still busy,
// the row is read from its file, which stays for the next flush, and the
// trace says "stored later" (true, `row` holds it). False as well when the
// call spooled nothing.
bool SpooledRowOfTheCall(TLinkServer link, const TCallMark& mark, const std::string& method,
                         TQVTransactionValues& row);

// A call that failed because the link server ended (its connection lost)
// may have been answered by the host and kept by the link server before it
// ended: true when the link stored or spooled a row since the mark, and the
// trace says so. The caller then answers from that row, and calls nothing again.
bool LinkEndedAfterItsRow(TLinkServer link, const TCallMark& mark, const std::string& method, HRESULT result);

// The decline of a call that answered success while no new row of the
// processor appeared: the newest row belongs to another transaction.
inline constexpr const char* kResultNotRecorded = "Transaction result not recorded by processor link";

// Declines the record with kResultNotRecorded, traces "ERROR: <method>- ..."
// and writes an audit entry under `processorName` (the account masked).
void DeclineNotRecorded(TQVTran& tran, const std::string& method, const std::string& processorName);
// No approval is given that its row cannot say: the record is told the
// outcome is unknown (kApprovalNotKept), traced with the account masked.
void WithholdApproval(TQVTran& tran);
// An audit entry (event 9, an error) of a link's failure; `text` shows no full account.
void AuditLinkError(const std::string& method, const std::string& text, const std::string& processorName);

// Writes the journal entry of a call of the server's own about to be sent
// (call_journal.h) into `inFlight`. When it cannot be written the call must
// not go: the record is declined with kNotJournalledText, the failure traced
// under `method` (and audited once per episode), and the result is false.
bool JournalCall(TCallJournal& journal, std::optional<TCallInFlight>& inFlight, const TQVTransactionValues& request,
                 const std::string& method, TQVTran& tran);

// Runs a result reader: its own failure is traced as "ERROR: <name>- " and
// the message, and the record keeps what was set so far.
template <typename Body>
void GuardedReader(const char* name, Body body) {
  try {
    body();
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: ") + name + "- " + e.what());
  }
}

}  // namespace quorlen
