#include "server/processors/base/due_reversals.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "common/store/row_spool.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/transact_log.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// A root whose database is not made yet (a new installation's first start)
// owes nothing.
bool HasTransactions(TQVDatabase& database) {
  database.ExecWaiting("select count(*) from sqlite_master where type = 'table' and name = 'QVTRANSACTION'");
  return database.Next() && database.Column(1).AsString() != "0";
}

// The rows due, oldest first; only the row `qvid` when one is given.
std::vector<TDueReversal> DueReversals(TQVDatabase& database, const TDueReversalLink& link,
                                       const std::string& qvid = {}) {
  std::vector<TDueReversal> due;
  TQVParams params = {link.Processor, kOutcomeUnknownCode};
  if (!qvid.empty()) params.push_back(qvid);
  // Every note of a reversal says "reversal"; the settled ones are left out below.
  database.ExecWaiting(
      "select QVID, DESCRIPTION, REVERSALNO, ACCOUNT, EXPYYMM, AMT, MERCHANTID, BANKID, MERCHANTTYPE, CLERK, "
      "CLERK_RAW, RECEIPTNO, RECEIPTNO_RAW, RECURRING, PURCHASECARD from QVTRANSACTION where QVPROCESSOR = ? and "
      "RESULTCODE = ? and DESCRIPTION like '%reversal%'" +
          std::string(qvid.empty() ? "" : " and QVID = ?") + " order by QVID",
      params);
  const TQVEncrypt decryptor;
  const auto field = [&](const char* name) { return Trim(database.FieldByName(name).AsString()); };
  while (database.Next()) {
    TDueReversal row;
    row.Description = database.FieldByName("DESCRIPTION").AsString();
    row.Note = ReadReversalNote(row.Description);
    if (row.Note.State != TReversalState::Due) continue;
    row.Claim = database.FieldByName("REVERSALNO").AsString();
    if (ClaimInFlight(row.Claim)) continue;
    if (!link.Merchant.empty() && UpperCase(field("MERCHANTID")) != UpperCase(Trim(link.Merchant))) continue;
    row.QVID = field("QVID");
    row.Type = row.Note.Type.empty() ? link.DefaultType : row.Note.Type;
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
    due.push_back(std::move(row));
  }
  return due;
}

// Gives the row the description and claim `description` and `claim` when it
// still has the ones read (`due`): false when another program has claimed or
// settled it meanwhile. The one write that makes a reversal this program's to
// send, and the one that settles it.
bool Change(TQVDatabase& database, TDueReversal& due, const std::string& description, const std::string& claim) {
  bool changed = false;
  database.RunWriteTransaction([&] {
    database.Exec("select DESCRIPTION, REVERSALNO from QVTRANSACTION where QVID = ?", {due.QVID});
    changed = database.Next() && database.Column(1).AsString() == due.Description &&
              database.Column(2).AsString() == due.Claim;
    if (changed) {
      database.Exec("update QVTRANSACTION set DESCRIPTION = ?, REVERSALNO = ? where QVID = ?",
                    {description, claim, due.QVID});
    }
  });
  if (changed) {
    due.Description = description;
    due.Claim = claim;
  }
  return changed;
}

std::string Subject(const TDueReversalLink& link, const TDueReversal& due) {
  return std::string("the ") + link.Kind + " of unknown outcome in row " + due.QVID + " (" +
         MaskAccount(due.Call.ACCOUNT) + " - " + due.Call.AMOUNT + ")";
}

// Traced and audited: what a host's answer made of the call of unknown outcome.
void TellAnswer(const TDueReversalLink& link, const TDueReversal& due, const TReversalTry& answer,
                const std::string& marked) {
  const std::string outcome =
      answer.Reversed ? " is reversed" : " is not reversed: the host declined its reversal (" + answer.Code + ")";
  const std::string text = Subject(link, due) + outcome + marked;
  if (answer.Reversed && marked.empty()) {
    TransactLog(false, 0, std::string(link.Operation) + "- " + text);
    AuditHostOutcome(link.Operation, text, EventSourceServer, TEventType::Information);
  } else {
    TransactLog(true, 0, std::string("ERROR: ") + link.Operation + "- " + text);
    AuditHostOutcome(link.Operation, text, EventSourceServer, TEventType::Warning);
  }
}

// One try of the reversal of `due`, claimed first: what came of it, or
// nothing when another program claimed or settled the row meanwhile.
std::optional<TReversalTry> TryReversal(TQVDatabase& database, const TDueReversalLink& link, TDueReversal& due) {
  const std::string dueDescription = due.Description;
  if (!Change(database, due, due.Description, ReversalClaim())) return std::nullopt;
  const TReversalTry answer = link.Send(due);
  const std::string note = !answer.Answered ? ReversalDueNote(due.Note.Type, due.Note.Tries + 1)
                           : answer.Reversed ? ReversedNote()
                                             : ReversalDeclinedNote(answer.Code);
  std::string marked;
  try {
    if (!Change(database, due, WithReversalNote(dueDescription, note), {})) marked = "; its row was changed meanwhile";
  } catch (const std::exception& e) {
    // The claim stays on the row and lapses with this program.
    marked = std::string("; its row could not say so (") + e.what() + ")";
  }
  if (answer.Answered) {
    TellAnswer(link, due, answer, marked);
    return answer;
  }
  TransactLog(true, 0, std::string("ERROR: ") + link.Operation + "- the reversal of " + Subject(link, due) +
                           " did not reach the host (" + answer.Code + "); it stays due, tried " +
                           std::to_string(due.Note.Tries + 1) + " times" + marked);
  return answer;
}

}  // namespace

bool ReverseDueCalls(const TDueReversalLink& link, const std::atomic<bool>* stopping) {
  try {
    if (!FileExists(TQVDatabase::GetDatabasePath())) return true;
    TQVDatabase database;
    if (!HasTransactions(database)) return true;
    std::vector<TDueReversal> due = DueReversals(database, link);
    // The connection as set now takes nothing back: the rows wait for one that does.
    if (due.empty() || !link.CanReverse) return true;
    for (TDueReversal& row : due) {
      if (stopping != nullptr && stopping->load()) return true;
      const std::optional<TReversalTry> answer = TryReversal(database, link, row);
      if (answer && !answer->Answered) return false;
    }
  } catch (const std::exception& e) {
    // What is not sent stays due for the next time.
    TransactLog(true, 0, std::string("ERROR: ") + link.Operation + "- " + e.what());
  }
  return true;
}

std::string UnknownOutcomeRowAfter(int processor, std::int64_t newestBefore) {
  TQVDatabase database;
  database.ExecWaiting("select max(QVID) from QVTRANSACTION where QVPROCESSOR = ? and RESULTCODE = ? and QVID > ?",
                       {processor, kOutcomeUnknownCode, newestBefore});
  return database.Next() ? database.Column(1).AsString() : std::string();
}

std::optional<TReversalTry> ReverseDueRow(const TDueReversalLink& link, const std::string& qvid) {
  if (qvid.empty() || !link.CanReverse) return std::nullopt;
  try {
    TQVDatabase database;
    std::vector<TDueReversal> due = DueReversals(database, link, qvid);
    if (due.empty()) return std::nullopt;
    return TryReversal(database, link, due.front());
  } catch (const std::exception& e) {
    // Not sent: it stays due for the next pass.
    TransactLog(true, 0, std::string("ERROR: ") + link.Operation + "- " + e.what());
  }
  return std::nullopt;
}

}  // namespace quorlen
