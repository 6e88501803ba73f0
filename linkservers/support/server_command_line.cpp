/*
 * Decides from the arguments whether the program serves or changes its registration.
 */
#include "linkservers/support/server_command_line.h"

#include "platform/ascii_text.h"

namespace quorlen {

TServerStart ScanServerCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += argument;
  }
  const std::string upper = UpperCase(line);
  for (std::size_t i = upper.find_first_of("-/"); i != std::string::npos; i = upper.find_first_of("-/", i + 1)) {
    // With "x /RegServer" the rest is "REGSERVER" and matches; with "/RegServer x" it is
    // "REGSERVER X" and the program serves.
    const std::string rest = upper.substr(i + 1);
    if (rest == "UNREGSERVER") return TServerStart::Unregister;
    if (rest == "REGSERVER") return TServerStart::Register;
  }
  return TServerStart::Serve;
}

}  // namespace quorlen
