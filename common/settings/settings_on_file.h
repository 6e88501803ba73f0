#pragma once
// Changes the server's work decides on a settings file's own values, made
// under the file's lock on the file as it is then (settings_write.h): a
// counter is advanced from the number in the file, never from a copy; a
// fail-over or a switch-back swaps a pair of values only while the file still
// holds them the way the one who decided saw them, so two copies of a
// decision (the timer's and the reversal runner's) switch once.
#include <string>
#include <vector>

namespace quorlen {

// Adds `step` to the whole number in the file (`fallback` when there is
// none), not going below `floor`, and gives the number written. Raises
// EQuorlenError when the file cannot be written.
long long AdvanceSettingsCounter(const std::string& path, const std::string& section, const std::string& key,
                                 long long step, long long fallback, long long floor);

struct TSettingsValue {
  std::string section;
  std::string key;
  std::string value;
};
// Sets the keys in the file as it is now. Raises EQuorlenError when it cannot be written.
void SetSettingsValues(const std::string& path, const std::vector<TSettingsValue>& values);

// Swaps the values of `first` and `second` of the section while the file
// holds `firstValue` and `secondValue` in them (read with their defaults);
// true when it swapped. Raises EQuorlenError when the swap cannot be written.
struct TSettingsPair {
  std::string section;
  std::string first;
  std::string second;
  std::string firstDefault;
  std::string secondDefault;
};
bool SwapSettingsPair(const std::string& path, const TSettingsPair& pair, const std::string& firstValue,
                      const std::string& secondValue);

// The connection types of the first processor's link ("DezOri.INI") and of
// the gift-card link ("FZCOM.INI").
const TSettingsPair& FirstProcessorConnectionTypes();
const TSettingsPair& GiftConnectionTypes();

// The fail-over to the modem (IP, MODEM becomes MODEM, IP) and the switch
// back (the other way), each only from where the other left the link. The
// first processor's file is written only where the merchant settings may
// write it, the gift-card file only where the local-modem option is on; true
// when this call switched.
bool FailOverFirstProcessorToModem();
bool SwitchFirstProcessorBackToIP();
bool FailOverGiftToModem();
bool SwitchGiftBackToIP();

}  // namespace quorlen
