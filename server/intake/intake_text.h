#pragma once
// Lines of the request texts; their codes, extensions and names compare in
// upper case (UpperCase), byte by byte, whatever the locale.
#include <string>
#include <vector>

#include "platform/ascii_text.h"

namespace quorlen {

// Lines end at CR LF, CR or LF; a break at the very end opens no new line.
inline std::vector<std::string> SplitTextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  bool open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(current);
      current.clear();
      open = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current += c;
      open = true;
    }
  }
  if (open) lines.push_back(current);
  return lines;
}

}  // namespace quorlen
