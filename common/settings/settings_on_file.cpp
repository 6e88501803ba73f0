/*
 * Changes values in settings files through ChangeSettingsFile, which hands the file to a callback
 * that edits it and returns whether to write. Change wraps that call and turns a failed read or
 * write into an exception, while a declined change is just false. Counters, plain values and pair
 * swaps are built on it. The fail-over functions add the choice of file, where an empty path means
 * that this program may not switch the link.
 */
#include "common/settings/settings_on_file.h"

#include <cctype>

#include "common/base/qv_constants.h"
#include "common/base/qv_exception.h"
#include "common/settings/gift_ini.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ini_file.h"
#include "platform/settings_write.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// Says why: a lock another program held too long, or a file found cut, is
// no file that cannot be made.
[[noreturn]] void RaiseUnwritten(const std::string& path) {
  std::string problem = SettingsWriteProblem();
  if (problem.empty()) throw EQuorlenError("Cannot create file \"" + path + "\".");
  // The text is not empty here, so index 0 exists; toupper needs an unsigned value, as a negative
  // char is undefined for it.
  problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
  throw EQuorlenError(problem);
}

// Runs the change; a change declined is no failure, a file that could not
// be read to decide on, or a write that failed, is.
bool Change(const std::string& path, const std::function<bool(TMemIniFile&)>& change) {
  bool read = false;
  bool wanted = false;
  const bool written = ChangeSettingsFile(path, [&](TMemIniFile& file) {
    read = true;
    return wanted = change(file);
  });
  // Three cases end unwritten: the callback never ran (read is false) and it wanted a write that
  // failed (wanted is true) both raise; a callback that returned false does not.
  if (!written && (wanted || !read)) RaiseUnwritten(path);
  return written;
}

bool SwitchConnection(const std::string& path, const TSettingsPair& pair, const char* from, const char* to) {
  return !path.empty() && SwapSettingsPair(path, pair, from, to);
}

std::string FirstProcessorFile() {
  const TVSKKDRini settings;
  // The server program uses this path even with the local modem off, so both conditions are
  // needed.
  return settings.UseLocalModem && settings.MainFileName == TwlIniPath ? MapPath(TwlIniPath) : std::string();
}

std::string GiftFile() {
  const TGiftIni gift;
  return gift.MayWrite() ? MapPath(gift.FileName()) : std::string();
}

}  // namespace

long long AdvanceSettingsCounter(const std::string& path, const std::string& section, const std::string& key,
                                 long long step, long long fallback, long long floor) {
  long long value = 0;
  (void)Change(path, [&](TMemIniFile& file) {
    value = file.ReadInteger(section, key, fallback) + step;
    // With 5 in the file, step -10 and floor 1, the sum -5 is raised to 1.
    if (value < floor) value = floor;
    file.WriteInteger(section, key, value);
    return true;
  });
  return value;
}

void SetSettingsValues(const std::string& path, const std::vector<TSettingsValue>& values) {
  (void)Change(path, [&](TMemIniFile& file) {
    for (const TSettingsValue& v : values) file.WriteString(v.section, v.key, v.value);
    return true;
  });
}

bool SwapSettingsPair(const std::string& path, const TSettingsPair& pair, const std::string& firstValue,
                      const std::string& secondValue) {
  return Change(path, [&](TMemIniFile& file) {
    // Both values are compared before either is written, so a second identical request finds them
    // already swapped and declines.
    if (file.ReadString(pair.section, pair.first, pair.firstDefault) != firstValue ||
        file.ReadString(pair.section, pair.second, pair.secondDefault) != secondValue) {
      return false;
    }
    file.WriteString(pair.section, pair.first, secondValue);
    file.WriteString(pair.section, pair.second, firstValue);
    return true;
  });
}

const TSettingsPair& FirstProcessorConnectionTypes() {
  // With both defaults at modem, a file lacking the two keys matches neither direction and is
  // never swapped.
  static const TSettingsPair pair{"COMM TYPE", "COMMTYPEPRIMARY", "COMMTYPESECONDARY", ConnTypeModem, ConnTypeModem};
  return pair;
}

const TSettingsPair& GiftConnectionTypes() {
  static const TSettingsPair pair{"COMMTYPE", "COMMTYPEPRIMARY", "COMMTYPESECONDARY", ConnTypeModem, ConnTypeModem};
  return pair;
}

bool FailOverFirstProcessorToModem() {
  return SwitchConnection(FirstProcessorFile(), FirstProcessorConnectionTypes(), ConnTypeIP, ConnTypeModem);
}

bool SwitchFirstProcessorBackToIP() {
  return SwitchConnection(FirstProcessorFile(), FirstProcessorConnectionTypes(), ConnTypeModem, ConnTypeIP);
}

bool FailOverGiftToModem() { return SwitchConnection(GiftFile(), GiftConnectionTypes(), ConnTypeIP, ConnTypeModem); }

bool SwitchGiftBackToIP() { return SwitchConnection(GiftFile(), GiftConnectionTypes(), ConnTypeModem, ConnTypeIP); }

}  // namespace quorlen
