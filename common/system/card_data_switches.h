#pragma once
// Which switches of which program carry card data (a card number, a track,
// an expiry) on the command line. The kernel serves a process's arguments to
// every account of the machine (/proc/<pid>/cmdline, `ps`) for as long as it
// runs, so such a program takes their values and blanks them in place
// before anything else of it runs: from a routine of its executable's
// .preinit_array, which the loader runs before any library's initialiser
// (Qt, the C++ library) and the program's own; and no program of the system
// puts card data on the command line of a program it starts.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorlen {

struct TCardDataSwitch {
  const char* program;
  const char* name;
  const char* carries;
};

inline constexpr TCardDataSwitch kCardDataSwitches[] = {
    // A point of sale starts a sale at the terminal with the card on its line.
    {"Quorlen", "/ACCOUNT", "the card or gift-card number"},
    {"Quorlen", "/SWIPE", "the card's whole track"},
    {"Quorlen", "/EXP", "the card's expiry"},
};

// Where the value of the switch `name` starts in `parameter`, by the
// program's own reading of its command line; npos when the parameter does
// not carry that switch.
using TSwitchValueAt = std::size_t (*)(const std::string& parameter, const char* name);

// Takes `program`'s arguments as given, then overwrites in place, in
// argv[1] on, the value of every parameter that carries one of its card-data
// switches: with NULs, so the parameter reads as the switch with nothing
// after it ("/ACCOUNT:"), and where the value is the whole parameter (no
// colon) as the switch's name alone. The program path is left as it is: no
// switch is read from its folders. The arguments as given, for the program
// to read instead of argv or its /proc/self/cmdline from now on.
std::vector<std::string> BlankCardDataSwitches(std::string_view program, int argc, char** argv,
                                               TSwitchValueAt valueAt);

}  // namespace quorlen
