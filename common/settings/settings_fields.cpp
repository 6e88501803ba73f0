/*
 * Helpers the settings classes share for writing a file out, clearing the numbered keys of a list
 * and building a file's path.
 */
#include "common/settings/settings_fields.h"

#include <strings.h>

#include "common/base/qv_exception.h"
#include "platform/system_root.h"

namespace quorlen {

void UpdateSettingsFile(const TMemIniFile& ini) {
  if (!ini.UpdateFile()) {
    throw EQuorlenError("Cannot create file \"" + ini.FileName() + "\".");
  }
}

void DeleteNumberedKeys(TMemIniFile& ini, const std::string& section,
                        const std::vector<std::string>& prefixes, int last) {
  for (const std::string& key : ini.ReadSection(section)) {
    for (const std::string& prefix : prefixes) {
      if (key.size() <= prefix.size() ||
          ::strncasecmp(key.c_str(), prefix.c_str(), prefix.size()) != 0) {
        continue;
      }
      const std::string number = key.substr(prefix.size());
      // Nine digits at most keep std::stoi within range. With prefix "TYPE" and last 5, "TYPE5" is
      // deleted, while "TYPE05", "TYPE0", "TYPE6" and "TYPES" stay.
      if (number[0] == '0' || number.size() > 9 ||
          number.find_first_not_of("0123456789") != std::string::npos) {
        continue;
      }
      if (std::stoi(number) <= last) {
        ini.DeleteKey(section, key);
        break;
      }
    }
  }
}

std::string SettingsFileInFolder(const std::string& folder, const std::string& name) {
  return (folder.empty() ? std::string("C:") : folder) + "\\" + name;
}

}  // namespace quorlen
