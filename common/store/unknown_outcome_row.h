#pragma once
// The row of a call that may have moved money but whose outcome nobody
// knows: the request went out and the host may have acted on it, yet no
// answer came back that could be read as this request's (the answer was
// refused or belonged to another request, the exchange timed out after the
// request was sent, the link server ended in the middle of the call). Every
// processor link keeps such a call the same way: a row with the request's own
// values (type, card, amount, merchant, clerk, receipt) and a result that no
// reader takes as approved, so that the reports, the look-up and the
// reconciliation with the processor's statement show it, and an audit entry
// and a trace line naming it with the card masked.
#include <string>

#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/row_spool.h"

namespace quorlen {

// The result code of such a row: no processor carries a transaction out with
// it, and it fits the reports' result column.
inline constexpr const char* kOutcomeUnknownCode = "UNK";
// The beginning of its description; the reason follows after " - ".
inline constexpr const char* kOutcomeUnknownText = "OUTCOME UNKNOWN";
// The reason of a request that went out and got no answer that could be
// used (a time-out, a line cut in the middle of the answer).
inline constexpr const char* kNoUsableAnswer = "no usable answer from the host";
// The reasons of a call whose answer came but could not be kept (a full
// disk, a database file removed): an approval is then never given, its
// reversal owed as after a time-out; another answer's outcome is unknown.
inline constexpr const char* kApprovalNotKept = "the approval could not be stored";
inline constexpr const char* kAnswerNotKept = "the answer could not be stored";

// The request's row made the row of an unknown outcome: the result code
// kOutcomeUnknownCode, the description "OUTCOME UNKNOWN - <reason>" (at most
// the column's 100 characters), and every column only a host's answer fills
// emptied (approval and authorisation codes, item and batch numbers, batch
// amount and totals, the host's time, AVS and CVV2 results, host ids, debit
// reference and trace numbers, gift balances). The request's values stay as
// given: type, account (stored encrypted), expiry, amounts, merchant and
// bank ids, clerk, receipt, register, entry mode and market values.
// `reversalNote` (reversal_notes.h), when given, follows the reason after
// "; ", the reason shortened where the column needs it, never the note.
TQVTransactionValues UnknownOutcomeRow(TQVTransactionValues request, const std::string& reason,
                                       const std::string& reversalNote = {});

// The state the reports show for such a row once the owner settled it with a
// void or force from the processor's statement.
inline constexpr const char* kSettledState = "SETTLED";

// The note of a row the owner's void or force, made for it from the picker,
// settled: "settled by " and what settled it ("a void, item 1234"). It follows
// the reversal note (WithNoteAdded), which stays to say what became of the
// reversal; none is owed any more.
std::string SettledNote(const std::string& what);
// What settled the row, as its description's last note says; empty when the
// note is no settling note.
std::string SettledByNote(const std::string& description);

// True for the result code of such a row.
bool IsUnknownOutcome(const std::string& resultCode);

// Where such a row stands, as its description's notes tell: the owner checks
// an unknown one with the processor; a reversed one moved no money; a
// declined reversal leaves the sale standing at the host; a due one (or one
// sent and not yet answered) is still to be settled by the host; a settled
// one was closed by the owner's void or force.
enum class TUnknownOutcomeState { Unknown, Reversed, ReversalDeclined, ReversalDue, Settled };

// The state of a row from its description ("OUTCOME UNKNOWN - <reason>[;
// <note>]..."): the last note that speaks of a reversal decides, whatever
// else it carries (codes, attempt counts); none leaves it Unknown.
TUnknownOutcomeState UnknownOutcomeState(const std::string& description);
// Its short name, as the reports' result columns show it: "UNKNOWN",
// "REVERSED", "REV DECLINED", "REVERSAL DUE", "SETTLED".
const char* UnknownOutcomeStateName(TUnknownOutcomeState state);

// Stores the row of an unknown outcome as the program stores any host
// outcome: through its writer, and through its spool while the database stays
// busy (StoreHostOutcome). Raises as StoreHostOutcome does; the stored row's
// id goes to `storedId` when it went in at once.
TStoreOutcome StoreUnknownOutcome(TQVDatabase& database, const TQVTransactionValues& request,
                                  const std::string& reason, const TQVRowWriter& writer, TQVRowSpool& spool,
                                  std::string* storedId = nullptr);

// Writes the audit entry of an unknown outcome (a warning, event 9, under
// `eventSource`) and returns the same text for the program's trace:
// "<operation>: OUTCOME UNKNOWN - <reason> (<masked account> - <amount> -
// <kind>)", the kind named as the store's records name it ("CC Purchase";
// "type <code>" for a code none names). The account shown is the row's
// masked one (ACCOUNTX), or the plain one masked here when the row has none.
std::string ReportUnknownOutcome(const std::string& operation, const TQVTransactionValues& row,
                                 const std::string& reason, const std::string& eventSource);

}  // namespace quorlen
