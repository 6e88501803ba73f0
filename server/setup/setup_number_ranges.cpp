/*
 * Checks the dialog's number boxes against a table of limits before anything is saved.
 * CheckSetupNumberRanges walks the table in order, passes over boxes that are not saved for the
 * processor or were not changed, and returns the first fault with its control and message. No
 * fault gives nullopt, which does not prove that each text is a number.
 */
#include "server/setup/setup_number_ranges.h"

#include "common/base/text_helpers.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

constexpr long long kPortMax = 65535;
// Six places of the batch and reference number boxes, nine of the charge limits.
constexpr long long kSixDigits = 999999;
// Still fits in the int32_t that the check converts to; a limit above 2147483647 could not be
// reached there.
constexpr long long kNineDigits = 999999999;

}  // namespace

const std::vector<TSetupNumberRange>& SetupNumberRanges() {
  using V = TSetupValues;
  // Row order decides which fault is reported first. The two charge limits share a label and
  // differ by control and saveFor.
  static const std::vector<TSetupNumberRange> ranges = {
      {"txtIPTranPort", "IP Transaction Port", &V::txtIPTranPort, 1, kPortMax, false, TSaveFor::Any},
      {"txtCCIPPort", "IP/VPN Port", &V::txtCCIPPort, 1, kPortMax, true, TSaveFor::Any},
      {"txtMaxTWLChargeValue", "Maximum Charge Value", &V::txtMaxTWLChargeValue, 0, kNineDigits, false,
       TSaveFor::FirstProcessor},
      {"txtMaxConcordChargeValue", "Maximum Charge Value", &V::txtMaxConcordChargeValue, 0, kNineDigits, false,
       TSaveFor::EFSNet},
      {"txtConcordRefNo", "Current Reference Number", &V::txtConcordRefNo, 0, kSixDigits, false, TSaveFor::Any},
      {"txtGiftBatchNo", "Current Batch Number", &V::txtGiftBatchNo, 0, kSixDigits, false, TSaveFor::Any},
      {"txtGiftBatchRefNo", "Current Batch Reference Number", &V::txtGiftBatchRefNo, 0, kSixDigits, false,
       TSaveFor::Any},
  };
  return ranges;
}

std::string OutOfRangeMessage(const std::string& text, const std::string& field, long long minimum,
                              long long maximum) {
  return "The value '" + text + "' of \"" + field + "\" is out of range.  Enter a whole number from " +
         std::to_string(minimum) + " to " + std::to_string(maximum) + ".";
}

std::optional<TSetupRangeFault> CheckSetupNumberRanges(const TSetupValues& values, unsigned char creditProcessor,
                                                       const TSetupValues* shown) {
  for (const TSetupNumberRange& range : SetupNumberRanges()) {
    if (!SavedFor(range.saveFor, creditProcessor)) continue;
    // Compares the raw texts before trimming, so an added blank counts as a change and the box is
    // checked.
    if (shown != nullptr && values.*range.value == shown->*range.value) continue;
    const std::string text = Trim(values.*range.value);
    if (text.empty() && range.emptyAllowed) continue;
    // Digits beyond what an integer holds are out of range as well.
    const bool digits = !text.empty() && text.find_first_not_of("0123456789", text[0] == '-' ? 1 : 0) ==
                                             std::string::npos && text != "-";
    int32_t number = 0;
    const bool whole = TryTextToInt(text, number);
    // Text such as "12a" is neither a number nor a run of digits, so it passes here.
    if (!whole && !digits) continue;
    // In a port box 80 passes, while 70000 goes on to the fault. A digit string too long for
    // int32_t has whole false and digits true, so it reaches the fault as well.
    if (whole && number >= range.minimum && number <= range.maximum) continue;
    return TSetupRangeFault{range.control, OutOfRangeMessage(text, range.field, range.minimum, range.maximum)};
  }
  return std::nullopt;
}

}  // namespace quorlen
