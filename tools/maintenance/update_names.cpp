/*
 * Checks that a name cannot lead out of its folder, and builds the web address a file is fetched
 * from.
 */
#include "tools/maintenance/update_names.h"

#include <fmt/format.h>

namespace quorlen {

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Unsigned, because the bytes of a UTF-8 name from 0x80 up could be negative as plain char and
  // be refused as control characters.
  for (const unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::string UpdateAddress(const std::string& location, const std::string& name) {
  std::string base = location;
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string encoded;
  for (const unsigned char c : name) {
    if (IsUnreserved(c)) {
      encoded += static_cast<char>(c);
    } else {
      // A space becomes "%20".
      encoded += fmt::format("%{:02X}", c);
    }
  }
  return base + kUpdatePath + "/" + encoded;
}

}  // namespace quorlen
