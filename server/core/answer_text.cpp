#include "server/core/answer_text.h"

#include <array>

namespace quorlen {

namespace {

// What a layout does with the bytes it cannot carry. Control characters
// (CR, LF, TAB, NUL, EOT, DEL, ...) become a blank, bytes above 0x7F a
// question mark; `special` lists the layout's own quote and separator bytes,
// each replaced by the byte at the same position of `stand_in`.
struct TAnswerRule {
  TAnswerLayout layout;
  std::string_view special;
  std::string_view standIn;
};

constexpr auto kRules = std::to_array<TAnswerRule>({
    // The answer is one double-quoted field of a comma-separated line.
    {TAnswerLayout::CommaLine, "\",", "';"},
    // Free text on lines of its own; its line ends are the writer's.
    {TAnswerLayout::ReportLine, "", ""},
    // The XML writer escapes markup itself; what it cannot escape is here.
    {TAnswerLayout::XMLText, "", ""},
    // Fixed columns: one byte per byte, nothing that a record reader splits at.
    {TAnswerLayout::FixedRecord, "", ""},
});

constexpr char kControlStandIn = ' ';
constexpr char kHighStandIn = '?';

const TAnswerRule& RuleOf(TAnswerLayout layout) {
  for (const TAnswerRule& rule : kRules) {
    if (rule.layout == layout) return rule;
  }
  return kRules.front();  // the strictest
}

}  // namespace

std::string AnswerText(std::string_view hostText, TAnswerLayout layout) {
  const TAnswerRule& rule = RuleOf(layout);
  std::string text(hostText);
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      c = kControlStandIn;
    } else if (byte > 0x7F) {
      c = kHighStandIn;
    } else if (const std::size_t at = rule.special.find(c); at != std::string_view::npos) {
      c = rule.standIn[at];
    }
  }
  return text;
}

std::string AnswerReportText(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    out += AnswerText(text.substr(start, end - start), TAnswerLayout::ReportLine);
    if (end == std::string_view::npos) break;
    out += "\r\n";
    // CR LF, a lone CR and a lone LF each end one line.
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return out;
}

}  // namespace quorlen
