#pragma once
// The rules behind the small handlers of single transaction pages: the
// signed amount of the gift adjustment, the boxes the e-check page's ID type
// and check type open, the gift void's look-up values, and the start of the
// update checker.
#include <string>

#include "terminal/shell/page_input.h"

namespace quorlen {

// A signed amount box when it is left. A text longer than one character that
// begins with '-' is negative; the rest must be an amount of 0 or more and is
// given with two decimals, the '-' in front again ("-5.5" "-5.50"). A lone
// '-' is no sign, and no amount.
TAmountFormat FormatSignedAmountText(const std::string& text, std::string& formatted);

// Which of the ID box and the state list the chosen ID type opens: both for
// "Drivers License #", none for "<None>", the ID box alone for any other.
struct TECheckIDBoxes {
  bool id = false;
  bool state = false;
};
TECheckIDBoxes ECheckIDBoxes(const std::string& idType);

// Whether "Scan" serves the chosen check type: not for "ID-Based Verification".
bool ECheckScanServes(const std::string& checkType);

// A look-up value the gift void shows: "n/a" for an empty one.
std::string ShownOrNotAvailable(const std::string& value);

inline constexpr const char* kUpdateQuestion =
    "An Internet connection is required to check for updates.\n\nContinue?";
inline constexpr const char* kUpdateQuestionTitle = "Quorlen";
// Starts the update checker installed beside this program, in the
// installation folder; false when it could not be started (not reported).
bool StartUpdateChecker();

}  // namespace quorlen
