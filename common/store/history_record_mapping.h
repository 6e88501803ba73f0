#pragma once
// Conversions from the fields of the history files of earlier versions to the
// values of QVTRANSACTION columns, shared by the history converter's statement
// builders. Results are texts placed into insert statements: codes and
// numbers are checked here, the converter quotes the rest.
#include <string>

#include "common/store/qv_transaction_insert.h"

namespace quorlen {

class TTWLCnvrtToDBUtil {
 public:
  // Transaction name of the first processor's, EFSNet or gift-card files ->
  // QVTRANTYPE code; "999" for any other name (exact, case-sensitive).
  std::string TranTypeCode(const std::string& name) const;
  // Card name -> QVACCOUNTTYPE code; "999" for any other name.
  std::string AccountTypeCode(const std::string& cardName) const;
  // Entry mode -> QVACCOUNTENTRY code ("K", "S", else "9"), any case.
  std::string AccountEntryCode(const std::string& entryMode) const;
  // Whole cents with an optional trailing sign character ("1250C" is -1250);
  // "0" for a text that is not such a number.
  std::string AmountToPennies(const std::string& amount) const;
  // Date (YYMMDD or YYYYMMDD) and time (HHNNSS) -> "YYYY-MM-DD HH:NN:SS"; the
  // blank between them is always there. A two-digit year as HistoryYear.
  std::string DateTimeToSQL(const std::string& date, const std::string& time) const;
  // The full year of a history line's two-digit year: a history file holds
  // no future date, so a year up to the current year's two digits is of this
  // century and a later one of the century before. Every date column of a
  // converted row is read by this one rule.
  static int HistoryYear(int twoDigitYear);
  // "NULL" for an empty text, else the integer value ("0" when it is not one).
  std::string IntegerOrNull(const std::string& text) const;
  // A card number scrambled as the old record files held it -> the number
  // encrypted under the current card-data key; empty for an empty field.
  // Raises EQuorlenError when a number cannot be encrypted, so no card number
  // is lost as an empty column.
  std::string UnscrambleField(const std::string& field) const;
  // The same with the caller's encryption, so that a converter can keep one
  // cipher for a whole file.
  std::string UnscrambleField(const std::string& field, const TQVEncryptValue& encrypt) const;
};

}  // namespace quorlen
