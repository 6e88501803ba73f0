#include "server/processors/base/due_reversals.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/com/link_failures.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/due_reversal_rows.h"
#include "common/store/qv_database.h"
#include "common/store/row_spool.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/transact_log.h"
#include "platform/system_root.h"
#include "server/processors/base/requests_first.h"

namespace quorlen {

namespace {

// A pass tries at most this many rows; the rest go at the next.
constexpr int kRowsPerPass = 200;
// Tries that went out and met no answer, one after another: the host answers
// none just now, and the rest wait for the next pass.
constexpr int kMissesInARow = 3;
// The pause after the first try that met no answer; doubled after each
// further one, up to the longest.
constexpr std::chrono::seconds kFirstPause{10};
constexpr std::chrono::seconds kLongestPause{std::chrono::minutes(10)};

std::chrono::seconds SecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
}

// The links (processor and store) whose last try got through (an answer, or
// at least the request sent). Any other link (this program just started,
// its last try reached no host) takes every row due at its next pass,
// whatever its next try, so that what waited through an outage or a stop
// goes as soon as the host is there.
class TLinksUp {
 public:
  bool Up(const TDueReversalLink& link) {
    std::lock_guard lock(mutex_);
    return up_.count(Key(link)) != 0;
  }
  void Set(const TDueReversalLink& link, bool up) {
    std::lock_guard lock(mutex_);
    if (up) {
      up_.insert(Key(link));
    } else {
      up_.erase(Key(link));
    }
  }

 private:
  static std::string Key(const TDueReversalLink& link) {
    return std::to_string(link.Processor) + "/" + UpperCase(Trim(link.Merchant));
  }
  std::mutex mutex_;
  std::set<std::string> up_;
};

TLinksUp& LinksUp() {
  static TLinksUp links;
  return links;
}

// The row `qvid` when it is due a reversal of this link that no running
// program has claimed, its card decrypted (the decryptor made at the first).
std::optional<TDueReversal> ReadDue(TQVDatabase& database, const TDueReversalLink& link, const std::string& qvid,
                                    std::optional<TQVEncrypt>& decryptor) {
  database.ExecWaiting(
      "select QVID, DESCRIPTION, REVERSALNO, ACCOUNT, EXPYYMM, AMT, MERCHANTID, BANKID, MERCHANTTYPE, CLERK, "
      "CLERK_RAW, RECEIPTNO, RECEIPTNO_RAW, RECURRING, PURCHASECARD from QVTRANSACTION where QVID = ? and "
      "QVPROCESSOR = ? and RESULTCODE = ?",
      {qvid, link.Processor, kOutcomeUnknownCode});
  if (!database.Next()) return std::nullopt;
  const auto field = [&](const char* name) { return Trim(database.FieldByName(name).AsString()); };
  TDueReversal row;
  row.Description = database.FieldByName("DESCRIPTION").AsString();
  row.Note = ReadReversalNote(row.Description);
  if (row.Note.State != TReversalState::Due) return std::nullopt;
  row.Claim = database.FieldByName("REVERSALNO").AsString();
  if (ClaimInFlight(row.Claim)) return std::nullopt;
  if (!link.Merchant.empty() && UpperCase(field("MERCHANTID")) != UpperCase(Trim(link.Merchant))) return std::nullopt;
  row.QVID = field("QVID");
  row.Type = row.Note.Type.empty() ? link.DefaultType : row.Note.Type;
  row.Cents = field("AMT");
  row.Reference = field("RECEIPTNO");
  if (!decryptor) decryptor.emplace();
  TQVTran& call = row.Call;
  call.ACCOUNT = decryptor->DecryptString(database.FieldByName("ACCOUNT").AsString());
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
  return row;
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
  LinksUp().Set(link, answer.Answered || answer.Sent);
  const std::string note = !answer.Answered ? ReversalDueNote(due.Note.Type, due.Note.Tries + 1)
                           : answer.Reversed ? ReversedNote()
                                             : ReversalDeclinedNote(answer.Code);
  // Unanswered, the row waits its own pause; the others do not wait for it.
  const std::string next =
      answer.Answered ? std::string() : ReversalNextTry(SecondsNow() + ReversalPause(due.Note.Tries + 1));
  std::string marked;
  try {
    if (!Change(database, due, WithReversalNote(dueDescription, note), next)) {
      marked = "; its row was changed meanwhile";
    }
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

std::string WithReversalTried(const std::string& text, const std::optional<TReversalTry>& tried) {
  if (!tried) return text;
  if (tried->Answered && tried->Reversed) return WithReversalApproved(text);
  return tried->Answered || tried->Sent ? WithReversalSent(text) : text;
}

std::chrono::seconds ReversalPause(int tries) {
  std::chrono::seconds pause = kFirstPause;
  for (int i = 1; i < tries && pause < kLongestPause; ++i) pause *= 2;
  return std::min(pause, kLongestPause);
}

bool ReverseDueCalls(const TDueReversalLink& link, const std::atomic<bool>* stopping) {
  // The connection as set now takes nothing back: the rows wait for one that
  // does, and nothing of them is read meanwhile.
  if (!link.CanReverse) return true;
  try {
    if (!FileExists(TQVDatabase::GetDatabasePath())) return true;
    TQVDatabase database;
    if (!PrepareDueReversalRows(database)) return true;
    const std::vector<std::int64_t> ids =
        DueReversalRowIds(database, link.Processor, SecondsNow(), kLongestPause, !LinksUp().Up(link), kRowsPerPass);
    std::optional<TQVEncrypt> decryptor;
    int missesInARow = 0;
    for (const std::int64_t id : ids) {
      // A request in hand goes first; the pass goes on once none is.
      if (!GiveWayToRequests(stopping)) return true;
      std::optional<TDueReversal> row = ReadDue(database, link, std::to_string(id), decryptor);
      if (!row) continue;
      const std::optional<TReversalTry> answer = TryReversal(database, link, *row);
      if (!answer) continue;
      // Nothing reached the host: the link is down, and so for the rest.
      if (!answer->Answered && !answer->Sent) return false;
      missesInARow = answer->Answered ? 0 : missesInARow + 1;
      if (missesInARow >= kMissesInARow) break;
    }
    // None due yet, but some wait out their pause (a try that just missed):
    // the runner comes back after its short gap, not at its idle pass only,
    // so that such a row goes soon after its pause ends.
    if (ids.empty() && !DueReversalRowIds(database, link.Processor, SecondsNow(), kLongestPause, true, 1).empty()) {
      return false;
    }
  } catch (const std::exception& e) {
    // What is not sent stays due for the next time.
    TransactLog(true, 0, std::string("ERROR: ") + link.Operation + "- " + e.what());
  }
  return true;
}

bool AnyReversalDue(int processor) {
  try {
    if (!FileExists(TQVDatabase::GetDatabasePath())) return false;
    TQVDatabase database;
    return PrepareDueReversalRows(database) &&
           !DueReversalRowIds(database, processor, SecondsNow(), kLongestPause, true, 1).empty();
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: ReverseDueCalls- ") + e.what());
  }
  return false;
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
    std::optional<TQVEncrypt> decryptor;
    std::optional<TDueReversal> due = ReadDue(database, link, qvid, decryptor);
    if (!due) return std::nullopt;
    return TryReversal(database, link, *due);
  } catch (const std::exception& e) {
    // Not sent: it stays due for the next pass.
    TransactLog(true, 0, std::string("ERROR: ") + link.Operation + "- " + e.what());
  }
  return std::nullopt;
}

}  // namespace quorlen
