// The reversals of sales whose outcome KdrCom's end left unknown. The row of
// such a call says which reversal it is due; once KdrCom is back each goes,
// once, as after a time-out, and the row says what came of it.
#include <string>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/call_journal.h"
#include "common/store/qv_database.h"
#include "common/store/row_spool.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/transact_log.h"
#include "platform/system_root.h"
#include "server/processors/first/twl_lookups.h"
#include "server/processors/first/twl_transactions.h"

namespace quorlen {

namespace {

constexpr const char* kEndedCallsOperation = "ReverseEndedCalls";
constexpr const char* kReversalSent = "reversal sent";

// A row due a reversal, as read back, its card decrypted.
struct TDueReversal {
  std::string QVID;
  std::string Description;
  std::string Type;
  std::string Cents;
  TQVTran Sale;
};

std::vector<TDueReversal> DueReversals(TQVDatabase& database) {
  std::vector<TDueReversal> due;
  database.ExecWaiting(
      "select QVID, DESCRIPTION, ACCOUNT, EXPYYMM, AMT, MERCHANTID, BANKID, MERCHANTTYPE, CLERK, CLERK_RAW, "
      "RECEIPTNO_RAW, RECURRING, PURCHASECARD from QVTRANSACTION where QVPROCESSOR = 1 and RESULTCODE = ? and "
      "DESCRIPTION in (?, ?) order by QVID",
      {kOutcomeUnknownCode, EndedCallDescription(ReversalDueNote("1")), EndedCallDescription(ReversalDueNote("2"))});
  const TQVEncrypt decryptor;
  const auto field = [&](const char* name) { return Trim(database.FieldByName(name).AsString()); };
  while (database.Next()) {
    TDueReversal row;
    row.QVID = field("QVID");
    row.Description = database.FieldByName("DESCRIPTION").AsString();
    row.Type = row.Description == EndedCallDescription(ReversalDueNote("1")) ? "1" : "2";
    row.Cents = field("AMT");
    TQVTran& sale = row.Sale;
    sale.ACCOUNT = decryptor.DecryptString(database.FieldByName("ACCOUNT").AsString());
    // Stored year and month first, as the sale was sent.
    sale.EXPIRATION = field("EXPYYMM");
    if (sale.EXPIRATION.size() < 4) sale.EXPIRATION.insert(0, 4 - sale.EXPIRATION.size(), '0');
    sale.AMOUNT = CentsAsDollars(row.Cents);
    sale.MERCHANTID = field("MERCHANTID");
    sale.BANKID = field("BANKID");
    sale.MARKETTYPE = field("MERCHANTTYPE");
    // The clerk as the point of sale gave it; the short id where the row has no other.
    sale.CLERK = field("CLERK_RAW").empty() ? field("CLERK") : field("CLERK_RAW");
    sale.RECEIPT = field("RECEIPTNO_RAW");
    sale.RECURRING = field("RECURRING") == "T";
    sale.PURCHASECARD = field("PURCHASECARD") == "T";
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

// Traced and audited: what became of the sale of unknown outcome.
void Tell(const TDueReversal& due, const std::string& what) {
  const std::string text = "the sale of unknown outcome in row " + due.QVID + " (" + MaskAccount(due.Sale.ACCOUNT) + " - " +
                           due.Sale.AMOUNT + ") " + what;
  TransactLog(true, 0, std::string("ERROR: ") + kEndedCallsOperation + "- " + text);
  AuditHostOutcome(kEndedCallsOperation, text, EventSourceServer, TEventType::Error);
}

}  // namespace

void TTWLRetailTransactions::ReverseEndedCalls(IRetailRef retail) {
  try {
    ReloadSettings();
    // A system that has stored nothing yet owes nothing.
    if (!FileExists(TQVDatabase::GetDatabasePath())) return;
    TQVDatabase database;
    for (TDueReversal& due : DueReversals(database)) {
      if (!ReversesTimedOutSales()) {
        // The connection of the day takes nothing back: the row stays the record.
        const std::string note = "not reversed, the connection has no reversal";
        if (Settle(database, due, EndedCallDescription(note))) Tell(due, "is " + note);
        continue;
      }
      // Marked before it goes: a reversal is never sent twice, even when
      // this program ends before its answer.
      const std::string sent = EndedCallDescription(kReversalSent);
      if (!Settle(database, due, sent)) continue;
      TQVTran& sale = due.Sale;
      PartialReversalTransaction(sale, retail, SaleReversal(sale, std::stoi(due.Type), due.Cents));
      const std::string note =
          sale.RESULT_SUCCESS ? "reversed" : "reversal not approved (" + sale.RESULT_APPROVALCODE + ")";
      std::string marked;
      try {
        due.Description = sent;
        if (!Settle(database, due, EndedCallDescription(note))) marked = "; its row was changed meanwhile";
      } catch (const std::exception& e) {
        marked = std::string("; its row still says the reversal was sent (") + e.what() + ")";
      }
      Tell(due, (sale.RESULT_SUCCESS ? "is reversed" : "is not reversed: " + note) + marked);
    }
  } catch (const std::exception& e) {
    // What is not sent stays due for the next start of KdrCom.
    TransactLog(true, 0, std::string("ERROR: ") + kEndedCallsOperation + "- " + e.what());
  }
}

}  // namespace quorlen
