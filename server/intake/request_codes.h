#pragma once
// The request codes of the comma-separated request format as data: one row
// per code, naming the transaction type it stands for, the line format it
// sets and which field of the line fills which field of the record. One
// routine (ReadRequestCode) walks a row; a new code is a new row.
#include <span>
#include <string>
#include <vector>

#include "server/core/qv_tran.h"

namespace quorlen {

// How one field of the line is taken into the record.
enum class TFieldKind : unsigned char {
  Text,          // into `text` as it stands
  UpperText,     // into `text`, upper-cased
  TwoTexts,      // the same text into `text` and `text2`
  YesNo,         // `flag` = TextToBool(field)
  TrueOnTorY,    // `flag` = the field, upper-cased, is "T" or "Y"
  ReceiptField,  // REGISTER and RECEIPT, split at the first '-' when the setting says so
  ExpiryTrack,   // EXPIRATION and TRACK from one field (expiry, or expiry followed by track)
  Register,      // REGISTER = the field, or "QUORLEN" when it is empty
};

struct TFieldRule {
  int field;
  TFieldKind kind;
  std::string TQVTran::*text = nullptr;
  std::string TQVTran::*text2 = nullptr;
  bool TQVTran::*flag = nullptr;
};

// What a code does beyond reading its fields.
enum class TCodeStep : unsigned char {
  None,
  AddTip,             // AMOUNT += TIPAMOUNT
  AddTipFindPreAuth,  // the same, and LOCATEPREAUTH
  CheckByProcessor,   // QV_CHECK: type and fields 3 and 7 by the credit processor and CHECKVERTYPE
  ReviewReports,      // ICVerify report codes: answered only, never processed
};

struct TRequestCode {
  const char* code;
  const char* reader;  // the name its errors are traced under
  int type;            // ttNone for the report codes
  int lineFormat;      // rfNone for the report codes
  std::span<const TFieldRule> fields;
  TCodeStep step = TCodeStep::None;
};

// The three families, each in its own table.
std::span<const TRequestCode> IcvRequestCodeTable();
std::span<const TRequestCode> QvRequestCodeTable();
std::span<const TRequestCode> GiftRequestCodeTable();

// The row of a code (compared exactly, case-sensitive); nullptr when no family has it.
const TRequestCode* FindRequestCode(const std::string& code);

// Sets the row's type code, reads its fields in table order, sets its line
// format and runs its step. Raises on failure, after tracing it under the
// row's reader name. Settings the row depends on are read afresh.
void ReadRequestCode(const TRequestCode& code, const std::vector<std::string>& fields, TQVTran& tran);

// The line's fields as they may be shown: the account masked and the track
// data, CVV2 and PIN block left out (empty), by the row's own field rules.
// Fields the row does not name are kept.
std::vector<std::string> ShowableFields(const TRequestCode& code, std::vector<std::string> fields);

// "QUORLEN" for an empty register.
std::string DefaultRegister(const std::string& text);

}  // namespace quorlen
