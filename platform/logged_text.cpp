#include "platform/logged_text.h"

namespace quorlen {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A line of a log written whole may hold, besides a text its writer bounded
// already, a time stamp and that text's cut mark: a second cut would drop the
// size the first one said.
constexpr std::size_t kLineFrame = 64;

}  // namespace

std::string BoundedLogText(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  return std::string(text.substr(0, limit)) + CutTextMark(text.size());
}

std::string CutTextMark(std::size_t size) { return "... (" + std::to_string(size) + " bytes)"; }

std::string MaskedLogText(std::string_view text, std::size_t limit) {
  const bool cut = text.size() > limit;
  const std::string_view kept = text.substr(0, limit);
  std::string masked;
  masked.reserve(kept.size() + (cut ? 32 : 0));
  for (std::size_t i = 0; i < kept.size();) {
    if (!IsDigit(kept[i])) {
      masked += kept[i++];
      continue;
    }
    std::size_t end = i;
    while (end < kept.size() && IsDigit(kept[end])) ++end;
    const std::size_t run = end - i;
    if (end == kept.size() && cut && IsDigit(text[end])) {
      masked.append(run, 'X');
    } else if (run >= kShortestCardNumber) {
      masked.append(run - 4, 'X');
      masked.append(kept.substr(end - 4, 4));
    } else {
      masked.append(kept.substr(i, run));
    }
    i = end;
  }
  if (cut) masked += CutTextMark(text.size());
  return masked;
}

std::string LoggedLine(TLogSink /*sink*/, std::string_view text) { return MaskedLogText(text); }

std::string LoggedFileText(TLogSink sink, std::span<const std::string> lines) {
  const std::uintmax_t limit = LogSinkRule(sink).fileLimit;
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = MaskedLogText(lines[i], kLoggedTextLimit + kLineFrame) + "\r\n";
    if (limit > 0 && text.size() + line.size() > limit) {
      text += "... (" + std::to_string(lines.size() - i) + " more lines not kept)\r\n";
      break;
    }
    text += line;
  }
  return text;
}

}  // namespace quorlen
