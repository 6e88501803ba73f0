#pragma once
// How a line of each kind of old history file fills the 68 columns of its
// QVTRANSACTION row: one table per kind, walked by one routine
// (record_builders.cpp). A column that a kind's table does not name is NULL.
#include <array>
#include <span>

namespace quorlen {

// The forms in which a column's value is written.
enum class TValueForm {
  Text,           // the field, quoted (a blank field ' ', a missing one '')
  Cents,          // whole cents of the field, bare
  Count,          // the field's integer value, bare; NULL for a missing field
  TypeCode,       // transaction type code of the type name, quoted
  DateTime,       // date field and time field in SQL form, quoted
  LocalDateTime,  // the same, of the local date and time of Eastern ones
  CardCode,       // account type code of the card name, quoted
  EntryCode,      // account entry code of the entry field, quoted
  Account,        // record-scrambled card number, encrypted, quoted
  EncryptedText,  // the field encrypted, quoted (a blank field '')
  TwoFields,      // the first field directly followed by the second, quoted
  LineAccount,    // the line's card number encrypted, quoted (below)
  LineAccountX,   // its mask, quoted
  LineCardCode,   // its card code, quoted
  Quoted,         // the rule's constant, quoted
  Bare,           // the rule's constant as it stands
  NextId,         // the run's next transaction id, taken and raised
};

struct TColumnRule {
  const char* Column;
  TValueForm Form;
  int First = -1;  // position of the field; of the date for the date-times
  int Second = -1;  // position of the time, or of the second field
  const char* Constant = nullptr;
};

// How a kind's line holds its card number, for the LineAccount forms.
enum class TAccountReading {
  None,
  EfsNet,  // "e" and the record scrambling, or the plain number
  Gift,    // the plain number, or the number encrypted under the card-data key
};

struct TRecordLayout {
  const char* Builder;  // the builder's name, for the error list
  TAccountReading Accounts;
  std::span<const TColumnRule> Rules;
};

inline constexpr int kRecordColumnCount = 68;
// The columns that every builder writes, in the statement's order.
extern const std::array<const char*, kRecordColumnCount> kRecordColumns;

// Values every kind writes (QVTRANSTATUS, named nowhere, is NULL for all).
extern const std::span<const TColumnRule> kCommonRules;

extern const TRecordLayout kCreditLayout;
extern const TRecordLayout kDebitLayout;
extern const TRecordLayout kAdministrativeLayout;
extern const TRecordLayout kEfsNetLayout;
extern const TRecordLayout kGiftCardLayout;

}  // namespace quorlen
