#pragma once
// FennickCom's store of a completed stored-value transaction: CFZTranHistory
// gives the row its id and stores it through the system's one insert
// (TQVDatabase::InsertTransaction) as FennickCom's writer: processor 3,
// versions "6.0" and "1", account type "GFT" whatever the record holds, the 53
// columns FennickCom has always written, the account and check columns
// encrypted through libVIDere.so with the empty pass phrase. When the id
// counter has lost its row, ids go on two above the highest stored one. The
// conversions with which the response builders fill a CFZTranData are here too.
#include <string>

#include "common/store/call_journal.h"
#include "linkservers/support/local_database.h"
#include "linkservers/support/tran_data.h"

namespace quorlen {

// FennickCom's writer of QVTRANSACTION rows.
const TQVRowWriter& FennickComRowWriter();

class CFZTranHistory {
 public:
  // Opens the transaction database; raises EQuorlenError when it cannot.
  CFZTranHistory() = default;
  virtual ~CFZTranHistory() = default;

  // Stores the record as one write transaction (id, insert, commit), which
  // takes the write lock first and is tried again whole while the database is
  // busy. True when the row is stored; a row that was not stored raises
  // EQuorlenError with the reason (a database still busy after the retries, a
  // card number that cannot be encrypted, any failing statement), and nothing
  // of it stays, not even its id.
  // Rows of the spool go in first; a row the database still refuses as busy
  // goes to the spool ("stored later" in the audit) and counts as stored.
  bool AddRecord(CFZTranData record);
  // Inserts what FennickCom's spool holds; at the start and before each
  // transaction. A failure leaves the rows spooled.
  static void FlushSpool();
  // At the start: the spool, then the calls a FennickCom that ended left in
  // its journal (each stored as an unknown outcome unless its row is in).
  static void Recover();
  // The journal of FennickCom's calls in flight.
  static TCallJournal& Journal();
  // Stores the row of a transaction whose answer could not be taken: the
  // request's values under the result of an unknown outcome with `reason`
  // (through the spool while the database is busy). Raises as AddRecord does.
  void AddUnknownOutcome(const CFZTranData& request, const std::string& reason);
  // Whether a gift row of this batch and reference number holds this
  // response code, this amount in cents (as the row keeps it) and a card of
  // these last four: only then is a frame that names them the answer of a
  // row the store keeps, sent again. An empty amount or last four matches no
  // row. Raises when the database cannot be read.
  static bool HoldsAnswer(const std::string& batchNo, const std::string& batchRefNo, const std::string& responseCode,
                          const std::string& amountCents, const std::string& lastFour);
  // The next id of QVTRANID (inside the caller's write transaction).
  std::string NextQVID() { return database_.NextQVID(TQVMissingCounter::SkipOne); }

  // The TRANTYPE code of a stored-value operation name ("SV ISSUANCE" "400" ...
  // "SV TIP REDEMPTION" "412"); "999" for a name the table does not know.
  static std::string GetTranTypeCode(const std::string& name) { return TQVDatabase::TranTypeCode(name); }
  static std::string GetEntryModeCode(const std::string& entryMode) { return quorlen::GetEntryModeCode(entryMode); }
  // The last character is the sign position: "125-" gives "-125", "125+" and
  // any other last character give the text without it ("125" gives "12"). An
  // empty text stays empty.
  static std::string FormatSignedAmount(const std::string& amount);
  // "YYYY-MM-DD hh:mm:ss" of a date YYYYMMDD and a time hhmmss; empty when
  // either is empty.
  static std::string FormatDateTime(const std::string& date, const std::string& time) {
    return TQVDatabase::HostDateTimeToSQL(date, time);
  }

 private:
  CFZDatabase database_;
};

}  // namespace quorlen
