#pragma once
// Texts of a host (descriptions, approval codes, balances, batch numbers) as
// they may stand in an answer to a point of sale. A host's bytes must never
// change the answer's shape: a line break would make one answer two, a quote
// or a comma would end a field early, a control character or a byte above
// 0x7F would reach a reader that cannot take it (an EOT ends a TCP answer, a
// byte that is not UTF-8 spoils an XML answer). Each answer layout has one
// rule, kept in one table; every writer of that layout puts each host text
// through it.
#include <string>
#include <string_view>

namespace quorlen {

enum class TAnswerLayout {
  CommaLine,    // one quoted line of the comma-separated answers ("Y...", "N...")
  ReportLine,   // a line of the report or totals text that follows such a line
  XMLText,      // the text of an element of the XML answer document
  FixedRecord,  // a field of the 128-character PCCharge answer record
};

// The host text with every byte that the layout cannot carry replaced by a
// stand-in of one byte, so that lengths and columns stay as the host gave them.
std::string AnswerText(std::string_view hostText, TAnswerLayout layout);

// A report or totals text of several lines for the answer: each line made safe
// as a ReportLine; CR LF, a lone CR or a lone LF each end a line, written CR LF.
std::string AnswerReportText(std::string_view text);

}  // namespace quorlen
