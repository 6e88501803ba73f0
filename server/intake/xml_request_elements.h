#pragma once
// The XML request format as data: the elements of a TRANSACTION and the
// record fields they fill, the TRANSACTIONTYPE values and their type codes,
// and the elements of an answer TRANSACTION in their fixed order. The reader
// and the writer of TQVXMLRequestFile each walk one of these tables.
#include <pugixml.hpp>

#include <span>
#include <string>

#include "server/core/qv_tran.h"

namespace quorlen {

// How an element's text reaches its record field.
enum TXMLElementKind {
  xkText,      // the text as it stands
  xkBool,      // a flag, true for "T", "TRUE", "Y", "YES", "1" in any case
  xkNonEmpty,  // a flag, true for any text that is not empty ("F" included)
  xkEmpty,     // no element: the field is emptied
};

struct TXMLElementRow {
  const char* element;  // nullptr for xkEmpty
  const char* field;    // the TQVTran field (element name of the record)
  TXMLElementKind kind;
};

// In reading order.
std::span<const TXMLElementRow> XMLRequestElements();

// The type code of a TRANSACTIONTYPE value (compared exactly, letter case
// included); ttNone when the format does not accept it.
int XMLTransactionType(const std::string& value);

// When an answer element is written.
enum TXMLAnswerWhen {
  awAlways,           // approved or not
  awApproved,         // approved, even when empty
  awApprovedIfSet,    // approved and the field not empty
  awIfSet,            // approved or not, when the field is not empty
};

// Whose text an answer element carries.
enum TXMLAnswerText {
  atHost,    // a host's text, made safe as XML element text
  atReport,  // a report of several lines: each line made safe, the line ends kept
  atOwn,     // the system's own flag, or the request's own echo
};

struct TXMLAnswerRow {
  const char* element;  // also the record field (text or flag, "T"/"F")
  TXMLAnswerWhen when;
  TXMLAnswerText text;
};

// In the order of the answer TRANSACTION.
std::span<const TXMLAnswerRow> XMLAnswerElements();

// Walks the request table over one TRANSACTION element: each field gets the
// text of the first child element of its name (empty when there is none).
// Raises EQuorlenError for a table row that names no record field.
void ReadXMLTransaction(const pugi::xml_node& transaction, TQVTran& tran);

// Walks the answer table: appends to `transaction` every element that the
// record's answer carries, in order.
void WriteXMLAnswer(const TQVTran& tran, pugi::xml_node& transaction);

}  // namespace quorlen
