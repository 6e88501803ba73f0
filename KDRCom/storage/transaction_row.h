#pragma once
// KdrCom's store of a completed transaction: CDatabase gives the row its id
// and stores it through the system's one insert (TQVDatabase::
// InsertTransaction) as KdrCom's writer: processor 1, versions "6.1" and "2",
// the 56 columns KdrCom has always written, the account and check columns
// encrypted through libVIDere.so with the empty pass phrase. The conversions
// with which the response records fill a row are here too.
#include <string>

#include "common/store/call_journal.h"
#include "linkservers/support/local_database.h"
#include "linkservers/support/tran_data.h"

namespace quorlen {

// KdrCom's writer of QVTRANSACTION rows.
const TQVRowWriter& KdrComRowWriter();

class CDatabase {
 public:
  // Opens the transaction database; raises EQuorlenError when it cannot.
  CDatabase() = default;

  // Stores the row as one write transaction (id, insert, commit), which takes
  // the write lock first and is tried again whole while the database is busy.
  // Rows of the spool go in first; a row the database still refuses as busy
  // goes to the spool ("stored later" in the error log and the audit), which
  // counts as stored. False when the row was not stored, after one error-log
  // line ("Error in CDatabase::AddRecordData: " and the reason); nothing of
  // it stays, not even its id.
  [[nodiscard]] bool AddRecordData(CTranData row);
  // Inserts what KdrCom's spool holds; at the start and before each
  // transaction. A failure is logged and leaves the rows spooled.
  static void FlushSpool();
  // At the start: the spool, then the calls a KdrCom that ended left in its
  // journal (each stored as an unknown outcome unless its row is in).
  static void Recover();
  // The journal of KdrCom's calls in flight.
  static TCallJournal& Journal();
  // The next id of QVTRANID (inside the caller's write transaction).
  std::string GetNextQVID() { return database_.NextQVID(); }

  // The type code of a transaction name ("CC Purchase" "1" ... "Balance Tran"
  // "302"); "999" for any other name (exact comparison).
  static std::string GetTranTypeCode(const std::string& name);
  static std::string GetEntryModeCode(const std::string& entryMode) { return quorlen::GetEntryModeCode(entryMode); }
  // Upper-cased; a trailing credit mark "C" becomes a leading "-" ("12.34c" is "-12.34").
  static std::string FormatSignedAmount(const std::string& amount);
  // "YYYY-MM-DD hh:mm:ss" of the host's date (YYMMDD or YYYYMMDD) and time (hhmmss).
  static std::string FormatDateTime(const std::string& date, const std::string& time) {
    return TQVDatabase::HostDateTimeToSQL(date, time);
  }
  static std::string FormatText(const std::string& text) { return text; }
  // A dollar amount as the caller gave it ("20.00") as the cents the AMT
  // columns hold ("2000"); empty stays empty. A text that is no amount is not
  // stored (empty), with a line in the error log.
  static std::string DollarsToCents(const std::string& amount);

 private:
  CQVDatabase database_;
};

}  // namespace quorlen
