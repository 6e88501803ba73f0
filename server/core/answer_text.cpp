#include "server/core/answer_text.h"

#include <array>

#include "common/com/link_failures.h"

namespace quorlen {

namespace {

// What a layout does with the bytes that would change its shape. Control
// characters (CR, LF, TAB, NUL, EOT, DEL, ...) become a blank; `special`
// lists the layout's own quote and separator bytes, each replaced by the
// byte at the same position of `standIn`. Every other byte, an accented
// letter too, is the host's and stays.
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

const TAnswerRule& RuleOf(TAnswerLayout layout) {
  for (const TAnswerRule& rule : kRules) {
    if (rule.layout == layout) return rule;
  }
  return kRules.front();  // the strictest
}

bool InRange(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// The length of the well-formed UTF-8 sequence of more than one byte that
// starts at `at`, or 0: no overlong form, no surrogate, nothing above U+10FFFF.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const std::size_t left = text.size() - at;
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the bounds of the second byte
  if (InRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (InRange(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (InRange(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || !InRange(byte(1), low, high)) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!InRange(byte(i), 0x80, 0xBF)) return 0;
  }
  return length;
}

// The XML answer is UTF-8: a host text that is UTF-8 already stays as it is;
// any other byte above 0x7F is taken as the Latin-1 letter it stands for.
std::string AsUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      out += text[at++];
    } else if (const std::size_t length = Utf8SequenceAt(text, at); length > 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
      ++at;
    }
  }
  return out;
}

}  // namespace

std::string AnswerText(std::string_view hostText, TAnswerLayout layout) {
  const TAnswerRule& rule = RuleOf(layout);
  std::string text = InLinkFailureWords(std::string(hostText));
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      c = kControlStandIn;
    } else if (const std::size_t at = rule.special.find(c); at != std::string_view::npos) {
      c = rule.standIn[at];
    }
  }
  return layout == TAnswerLayout::XMLText ? AsUtf8(text) : text;
}

std::string AnswerReportText(std::string_view text, TAnswerLayout layout) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    out += AnswerText(text.substr(start, end - start), layout);
    if (end == std::string_view::npos) break;
    out += "\r\n";
    // CR LF, a lone CR and a lone LF each end one line.
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return out;
}

}  // namespace quorlen
