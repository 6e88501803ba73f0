/*
 * Splits a scanned or typed check line at its blanks into routing, account and check number, and
 * says which rule the text breaks, if any. ReadMicrLine first turns away texts it will not cut at
 * all, then cuts, strips the field marks through WithoutMark and judges the parts with Digits. It
 * reports one fault, the first its order of tests meets. MicrFaultText turns that fault into
 * words, and nothing is kept between calls.
 */
#include "common/cards/micr_line.h"

#include <algorithm>
#include <array>

#include "common/cards/option_tables.h"

namespace quorlen {

namespace {

constexpr char kTransit = 'T';
constexpr char kOnUs = 'O';

// The part without the symbol that marks its field at either end.
std::string WithoutMark(std::string_view part, char mark) {
  // At most one mark goes from each end. The second test for emptiness matters for a lone "T",
  // which the line above has already used up.
  if (!part.empty() && part.front() == mark) part.remove_prefix(1);
  if (!part.empty() && part.back() == mark) part.remove_suffix(1);
  return std::string(part);
}

// An empty text passes, which is what lets the check number be left out; the caller tests routing
// and account for emptiness first.
bool Digits(const std::string& text, bool dashes) {
  return std::all_of(text.begin(), text.end(),
                     [&](char c) { return (c >= '0' && c <= '9') || (dashes && c == '-'); });
}

struct TFaultText {
  TMicrFault Fault;
  const char* Text;
};
constexpr std::array kFaultTexts{
    TFaultText{TMicrFault::None, ""},
    TFaultText{TMicrFault::Empty, "no MICR line was given"},
    TFaultText{TMicrFault::Unreadable, "the MICR line holds a control character"},
    TFaultText{TMicrFault::TooLong, "the MICR line is longer than 99 characters"},
    TFaultText{TMicrFault::NoRouting, "the MICR line has no routing number"},
    TFaultText{TMicrFault::NoAccount, "the MICR line has no account number"},
    TFaultText{TMicrFault::NotDigits, "a number of the MICR line holds more than digits"},
    TFaultText{TMicrFault::OddBlanks,
               "the MICR line is not <Routing#><Space><Account#><Space><Check#> with one blank between its parts"},
};

}  // namespace

TMicrLine ReadMicrLine(std::string_view text) {
  TMicrLine line;
  if (text.empty()) {
    line.Fault = TMicrFault::Empty;
    return line;
  }
  if (text.size() > kMicrLineMaximum) {
    line.Fault = TMicrFault::TooLong;
    return line;
  }
  if (std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, a byte from 0x80 up would be negative and count as below 0x20; the
        // cast keeps such bytes for the digit test.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
      })) {
    line.Fault = TMicrFault::Unreadable;
    return line;
  }
  // Every single blank separates; two in a row enclose an empty part.
  std::array<std::string_view, 3> parts{};
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    const std::size_t blank = text.find(' ', start);
    const std::string_view part = text.substr(start, blank == std::string_view::npos ? blank : blank - start);
    // The count runs on past the third part, so a fourth is noticed below without being stored.
    if (count < parts.size()) parts[count] = part;
    ++count;
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  // With the marks off, "T021000021T 1234567890O 1234" gives "021000021", "1234567890" and "1234".
  line.Routing = WithoutMark(parts[0], kTransit);
  line.Account = WithoutMark(parts[1], kOnUs);
  line.CheckNo = WithoutMark(parts[2], kOnUs);
  // Blanks are judged first, since a stray one shifts the parts: " 021000021 123" would otherwise
  // be reported as having no routing number.
  if (count > parts.size() || text.front() == ' ' || text.back() == ' ' ||
      text.find("  ") != std::string_view::npos) {
    line.Fault = TMicrFault::OddBlanks;
  } else if (line.Routing.empty()) {
    line.Fault = TMicrFault::NoRouting;
  } else if (line.Account.empty()) {
    line.Fault = TMicrFault::NoAccount;
  } else if (!Digits(line.Routing, false) || !Digits(line.Account, true) || !Digits(line.CheckNo, false)) {
    line.Fault = TMicrFault::NotDigits;
  }
  return line;
}

const char* MicrFaultText(TMicrFault fault) {
  for (const TFaultText& row : kFaultTexts) {
    if (row.Fault == fault) return row.Text;
  }
  return "";
}

bool CheckServiceReadsMicr(int service) {
  constexpr int kScanFullMicr = 1;
  constexpr int kScanPartialMicr = 3;
  return service == kScanFullMicr || service == kScanPartialMicr || service == CheckVerTarnwellMICR;
}

}  // namespace quorlen
