#include "server/processors/base/ended_call_reversals.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/com/link_failures.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/call_journal.h"
#include "common/store/qv_database.h"
#include "common/store/row_spool.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/transact_log.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

std::vector<TDueReversal> DueReversals(TQVDatabase& database, const TEndedCallReversals& link) {
  std::vector<TDueReversal> due;
  if (link.DueNotes.empty()) return due;
  // A row is due by its last note, whatever its reason (an end during the
  // call, no usable answer): the rows of unknown outcome are few.
  database.ExecWaiting(
      "select QVID, DESCRIPTION, ACCOUNT, EXPYYMM, AMT, MERCHANTID, BANKID, MERCHANTTYPE, CLERK, CLERK_RAW, "
      "RECEIPTNO, RECEIPTNO_RAW, RECURRING, PURCHASECARD from QVTRANSACTION where QVPROCESSOR = ? and RESULTCODE = ? "
      "order by QVID",
      {link.Processor, kOutcomeUnknownCode});
  const TQVEncrypt decryptor;
  const auto field = [&](const char* name) { return Trim(database.FieldByName(name).AsString()); };
  while (database.Next()) {
    TDueReversal row;
    row.Description = database.FieldByName("DESCRIPTION").AsString();
    for (const std::string& note : link.DueNotes) {
      if (row.Description.ends_with("; " + note)) row.Note = note;
    }
    if (row.Note.empty()) continue;
    row.QVID = field("QVID");
    row.Cents = field("AMT");
    row.Reference = field("RECEIPTNO");
    TQVTran& call = row.Call;
    call.ACCOUNT = decryptor.DecryptString(database.FieldByName("ACCOUNT").AsString());
    // Stored year and month first, as the call was sent.
    call.EXPIRATION = field("EXPYYMM");
    if (call.EXPIRATION.size() < 4) call.EXPIRATION.insert(0, 4 - call.EXPIRATION.size(), '0');
    call.AMOUNT = CentsAsDollars(row.Cents);
    call.MERCHANTID = field("MERCHANTID");
    call.BANKID = field("BANKID");
    call.MARKETTYPE = field("MERCHANTTYPE");
    // The clerk as the point of sale gave it; the short id where the row has no other.
    call.CLERK = field("CLERK_RAW").empty() ? field("CLERK") : field("CLERK_RAW");
    call.RECEIPT = field("RECEIPTNO_RAW");
    call.RECURRING = field("RECURRING") == "T";
    call.PURCHASECARD = field("PURCHASECARD") == "T";
    if (!link.Merchant.empty() && UpperCase(call.MERCHANTID) != UpperCase(Trim(link.Merchant))) continue;
    due.push_back(std::move(row));
  }
  return due;
}

// Gives the row the description `now` when it still has the one read: false
// when another program has settled it meanwhile. The one write that makes a
// reversal this program's to send, so that none goes twice.
bool Settle(TQVDatabase& database, const TDueReversal& due, const std::string& now) {
  bool settled = false;
  database.RunWriteTransaction([&] {
    database.Exec("select DESCRIPTION from QVTRANSACTION where QVID = ?", {due.QVID});
    settled = database.Next() && database.Column(1).AsString() == due.Description;
    if (settled) database.Exec("update QVTRANSACTION set DESCRIPTION = ? where QVID = ?", {now, due.QVID});
  });
  return settled;
}

// Traced and audited: what became of the call of unknown outcome.
void Tell(const TEndedCallReversals& link, const TDueReversal& due, const std::string& what) {
  const std::string text = std::string("the ") + link.Kind + " of unknown outcome in row " + due.QVID + " (" +
                           MaskAccount(due.Call.ACCOUNT) + " - " + due.Call.AMOUNT + ") " + what;
  TransactLog(true, 0, std::string("ERROR: ") + link.Operation + "- " + text);
  AuditHostOutcome(link.Operation, text, EventSourceServer, TEventType::Error);
}

}  // namespace

void ReverseEndedCalls(const TEndedCallReversals& link) {
  try {
    // A system that has stored nothing yet owes nothing.
    if (!FileExists(TQVDatabase::GetDatabasePath())) return;
    TQVDatabase database;
    for (TDueReversal& due : DueReversals(database, link)) {
      if (!link.CanReverse) {
        // The connection of the day takes nothing back: the row stays the record.
        const std::string note = "not reversed, the connection has no reversal";
        if (Settle(database, due, ChangedNote(due.Description, due.Note, note))) Tell(link, due, "is " + note);
        continue;
      }
      // Marked before it goes: a reversal is never sent twice, even when
      // this program ends before its answer.
      const std::string sent = ChangedNote(due.Description, due.Note, kReversalSentNote);
      if (!Settle(database, due, sent)) continue;
      std::string answer;
      const bool reversed = link.Send(due, answer);
      const std::string note = reversed ? std::string(kReversedNote) : ReversalDeclinedNote(answer);
      std::string marked;
      try {
        due.Description = sent;
        if (!Settle(database, due, ChangedNote(sent, kReversalSentNote, note))) {
          marked = "; its row was changed meanwhile";
        }
      } catch (const std::exception& e) {
        marked = std::string("; its row still says the reversal was sent (") + e.what() + ")";
      }
      Tell(link, due, (reversed ? "is reversed" : "is not reversed: " + note) + marked);
    }
  } catch (const std::exception& e) {
    // What is not sent stays due for the link's next start.
    TransactLog(true, 0, std::string("ERROR: ") + link.Operation + "- " + e.what());
  }
}

}  // namespace quorlen
