#include "common/settings/request_settings.h"

#include <cstdint>
#include <string>

#include "common/settings/gift_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ini_file_cache.h"
#include "platform/settings_pass.h"

namespace quorlen {

namespace {

// Remembered in the open pass: which set this thread kept in that pass.
constexpr const char* kPassKey = "\x01request settings";

// A pass is this thread's own, and so is the set kept in it.
struct TKept {
  std::uint64_t generation = 0;
  std::uint64_t writes = 0;
  TRequestSettings settings;
};

thread_local TKept kept;
thread_local std::uint64_t generations = 0;

}  // namespace

TRequestSettings CurrentRequestSettings() {
  const std::uint64_t writes = IniFileWrites();
  std::string generation;
  if (TSettingsPass::Recall(TSettingsPass::kValue, kPassKey, generation) &&
      generation == std::to_string(kept.generation) && kept.writes == writes) {
    return kept.settings;
  }
  TRequestSettings fresh{std::make_shared<const TMonitorSetup>(), std::make_shared<const TVSKKDRini>(false),
                         std::make_shared<const TGiftIni>()};
  if (TSettingsPass::Open()) {
    kept = {++generations, writes, fresh};
    TSettingsPass::Remember(TSettingsPass::kValue, kPassKey, std::to_string(kept.generation));
  }
  return fresh;
}

}  // namespace quorlen
