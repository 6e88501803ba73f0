#include "platform/logged_text.h"

namespace quorlen {

std::string BoundedLogText(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  return std::string(text.substr(0, limit)) + CutTextMark(text.size());
}

std::string CutTextMark(std::size_t size) { return "... (" + std::to_string(size) + " bytes)"; }

}  // namespace quorlen
