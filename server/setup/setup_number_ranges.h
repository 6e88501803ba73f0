#pragma once
// The ranges of the server setup dialog's number boxes: a value that cannot
// work (a port above 65535, a negative batch number) is refused where it was
// typed, naming the field, instead of being stored and replaced later.
#include <optional>
#include <string>

#include "server/setup/server_setup_map.h"

namespace quorlen {

struct TSetupNumberRange {
  const char* control;
  const char* field;  // the box's label
  std::string TSetupValues::*value;
  long long minimum;
  long long maximum;
  bool emptyAllowed;  // a box that may stay empty (a port of a connection not used)
  TSaveFor saveFor;
};

// Every number box with a range.
const std::vector<TSetupNumberRange>& SetupNumberRanges();

// The first box, among those saved for the credit processor, whose whole
// number lies outside its range, and the message that names it. A text that
// is no whole number is left to the save's conversion error.
struct TSetupRangeFault {
  std::string control;
  std::string message;
};
// With `shown` (what the dialog showed), a box the owner left as it was is
// not looked at: it is not written either.
std::optional<TSetupRangeFault> CheckSetupNumberRanges(const TSetupValues& values, unsigned char creditProcessor,
                                                       const TSetupValues* shown = nullptr);

// "The value '<text>' of "<field>" is out of range.  Enter a whole number from <min> to <max>."
std::string OutOfRangeMessage(const std::string& text, const std::string& field, long long minimum,
                              long long maximum);

}  // namespace quorlen
