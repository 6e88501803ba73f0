#pragma once
// Texts of a host (descriptions, approval codes, balances, batch numbers) as
// they may stand in an answer to a point of sale. A host's bytes must never
// change the answer's shape: a line break would make one answer two, a quote
// or a comma would end a field early, a control character would reach a
// reader that stops at it (an EOT ends a TCP answer). Every other byte is the
// host's text and passes as the host sent it: an accented name or message is
// shown whole. Each answer layout has one rule, kept in one table; every
// writer of that layout puts each host text through it.
#include <string>
#include <string_view>

namespace quorlen {

enum class TAnswerLayout {
  CommaLine,    // one quoted line of the comma-separated answers ("Y...", "N...")
  ReportLine,   // a line of the report or totals text that follows such a line
  XMLText,      // the text of an element of the XML answer document
  FixedRecord,  // a field of the 128-character PCCharge answer record
};

// The host text with every byte that would change the layout's shape
// replaced by a stand-in of one byte, so that lengths and columns stay as the
// host gave them. XMLText is also made well-formed UTF-8: valid UTF-8 is kept,
// any other byte above 0x7F is read as Latin-1 and written as its two bytes.
// A link program that ended in the middle of the call is named as the
// terminal names it (InLinkFailureWords), not in the local-server layer's
// own words, whatever the layout.
std::string AnswerText(std::string_view hostText, TAnswerLayout layout);

// A report or totals text of several lines for the answer: each line made safe
// in `layout` (ReportLine, or XMLText in the XML answer); CR LF, a lone CR or
// a lone LF each end a line, written CR LF.
std::string AnswerReportText(std::string_view text, TAnswerLayout layout = TAnswerLayout::ReportLine);

}  // namespace quorlen
