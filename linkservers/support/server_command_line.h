#pragma once
// The registration switch of the local servers' command line.
#include <string>
#include <vector>

namespace quorlen {

enum class TServerStart { Serve, Register, Unregister };

// `arguments` without the program's own path (which on this system is full of
// '/'). The arguments, joined by blanks, are scanned for '-' and '/'; at each,
// the rest of the line is compared without regard to case with "UnregServer"
// and then "RegServer", so a switch counts only when nothing follows it. The
// first match decides; without one the program serves.
TServerStart ScanServerCommandLine(const std::vector<std::string>& arguments);

}  // namespace quorlen
