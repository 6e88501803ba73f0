#pragma once
// Letter case of the request texts: codes, extensions and names compare in
// upper case, byte by byte, whatever the locale.
#include <cctype>
#include <string>

namespace quorlen {

inline std::string UpperAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace quorlen
