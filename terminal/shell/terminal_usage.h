#pragma once
// What "Quorlen --help" prints: the switches point-of-sale software and the
// server's scheduled reports pass, one row each, as the manual page lists them.
#include <string>

namespace quorlen {

std::string TerminalUsage();

}  // namespace quorlen
