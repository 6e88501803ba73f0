#pragma once
// A text as a JSON string, quoted, for the options the simulated peers read:
// control bytes (the hosts' field separators among them) escaped.
#include <cstdio>
#include <string>

namespace quorlen::testing {

inline std::string JsonQuoted(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      json += escaped;
    } else if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

}  // namespace quorlen::testing
