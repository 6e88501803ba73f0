#include "platform/settings_look.h"

#include "platform/ini_file_cache.h"
#include "platform/settings_pass.h"

namespace quorlen {

bool SettingsLookDue(const std::string& key) {
  const std::string writes = std::to_string(IniFileWrites());
  std::string looked;
  if (TSettingsPass::Recall(TSettingsPass::kValue, "\x01look " + key, looked) && looked == writes) return false;
  TSettingsPass::Remember(TSettingsPass::kValue, "\x01look " + key, writes);
  return true;
}

}  // namespace quorlen
