#include "platform/settings_look.h"

#include "platform/ini_file_cache.h"
#include "platform/settings_pass.h"

namespace quorlen {

bool SettingsLookDue(const std::string& key) {
  const std::string writes = std::to_string(IniFileWrites());
  const std::string look = "\x01look " + key;
  std::string looked;
  if (TSettingsPass::Recall(TSettingsPass::kValue, look, looked) && looked == writes) return false;
  TSettingsPass::Remember(TSettingsPass::kValue, look, writes);
  return true;
}

}  // namespace quorlen
