#include "common/system/card_data_switches.h"

#include <cstring>

namespace quorlen {

std::vector<std::string> BlankCardDataSwitches(std::string_view program, int argc, char** argv,
                                               TSwitchValueAt valueAt) {
  std::vector<std::string> given(argv, argv + (argc > 0 ? argc : 0));
  for (int i = 1; i < argc; ++i) {
    for (const TCardDataSwitch& cardSwitch : kCardDataSwitches) {
      if (program != cardSwitch.program) continue;
      const std::size_t at = valueAt(given[i], cardSwitch.name);
      if (at == std::string::npos) continue;
      // Blanked where the kernel serves it from: argv's own bytes. A NUL, not
      // a blank or a mask character, so that what reads argv later (Qt, a
      // session manager's restart command) sees an empty value too.
      const std::size_t length = std::strlen(argv[i]);
      std::size_t keep = at;
      if (keep == 0) {
        keep = std::strlen(cardSwitch.name);
        std::memcpy(argv[i], cardSwitch.name, keep);
      }
      if (keep < length) std::memset(argv[i] + keep, 0, length - keep);
      break;  // the one value of the parameter, whichever switches it names
    }
  }
  return given;
}

}  // namespace quorlen
