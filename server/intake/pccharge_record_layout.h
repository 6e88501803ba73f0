#pragma once
// The fixed records of the PCCharge interface as data: the transaction codes
// of the 256-character request record with their family and type code, the
// request fields of each family by column, the 128-character answer record by
// column and the result texts of its first field. The request reader and the
// answer writer each walk one of these tables.
#include <span>
#include <string>

#include "server/core/qv_tran.h"

namespace quorlen {

inline constexpr int kPCChargeRequestLength = 256;
inline constexpr int kPCChargeAnswerLength = 128;

enum TPCChargeFamily {
  pfNone,
  pfCard,
  pfCheck,
  pfDebit,
  pfBatch,
};

struct TPCChargeCodeRow {
  const char* code;  // columns 61-62, two characters
  TPCChargeFamily family;
  int type;  // ttNone: a code of the family that this server does not process
  // A follow-up (void, force) that may name its original transaction by id.
  bool followUp;
};

// The row of a two-character code; nullptr for a code of no family.
const TPCChargeCodeRow* FindPCChargeCode(const std::string& code);

// What is done to a field's columns, in this order.
enum TPCChargeTreatment : unsigned {
  ptNone = 0,
  ptRemoveF = 1u << 0,      // every 'F' removed (the card number's filler)
  ptSwapExpiry = 1u << 1,   // YYMM to MMYY; a value not four long gives ""
  ptTrim = 1u << 2,         // blanks and control characters at both ends
  ptDropFirstF = 1u << 3,   // a first 'F' dropped (the card track's filler)
  ptEmpty = 1u << 4,        // no columns: the field is emptied
};

struct TPCChargeFieldRow {
  int first;          // columns first..last, counted from 1
  int last;
  const char* field;  // the TQVTran field (element name of the record)
  unsigned treatment;
  const char* codes;  // nullptr: every code of the family; else e.g. "20,23"
};

// The request fields of a family, in reading order.
std::span<const TPCChargeFieldRow> PCChargeRequestFields(TPCChargeFamily family);

// Reads the family's fields of `code` from the request text into the record.
// Columns past the end of the text read as cut short or empty. Raises
// EQuorlenError for a table row that names no record field.
void ReadPCChargeFields(TPCChargeFamily family, const std::string& code, const std::string& text,
                        TQVTran& tran);

// The first of the family's fields of `code` whose value in the record holds
// a control character (its ends were trimmed where the row trims); nullptr
// when none does.
const TPCChargeFieldRow* PCChargeFieldWithControlCharacter(TPCChargeFamily family, const std::string& code,
                                                           const TQVTran& tran);

// Source of an answer field.
enum TPCChargeAnswerSource {
  asResultText,  // the result text (PCChargeResultText)
  asField,       // a text field of the record, cut to the width
  asLiteral,     // a fixed text
  asMonthYear,   // the answering date as "MMYY"
  asOutcomeWords,  // PCChargeOutcomeWords
};

struct TPCChargeAnswerRow {
  int first;
  int width;
  TPCChargeAnswerSource source;
  const char* value;  // field name or literal
};

std::span<const TPCChargeAnswerRow> PCChargeAnswerFields();

// The result text of columns 1-21 for a record.
std::string PCChargeResultText(const TQVTran& tran);

// What happened, in words, for a request whose other columns cannot say it:
// a batch close's batch number, count and net total as the host gave them,
// or why it did not close; a code the server does not take or a record it
// could not read, why; any record not approved, why. Empty for an approved
// card, check, debit or gift transaction, whose own columns answer it.
std::string PCChargeOutcomeWords(const TQVTran& tran);

// The 128-character answer record; `resultText` is the text of columns 1-21.
std::string BuildPCChargeAnswer(const TQVTran& tran, const std::string& resultText);

}  // namespace quorlen
