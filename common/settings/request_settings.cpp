#include "common/settings/request_settings.h"

#include <cstdint>
#include <mutex>
#include <string>

#include "common/settings/gift_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ini_file_cache.h"
#include "platform/settings_pass.h"

namespace quorlen {

namespace {

// Remembered in the open pass: which kept set that pass made.
constexpr const char* kPassKey = "\x01request settings";

struct TKept {
  std::uint64_t generation = 0;
  std::uint64_t writes = 0;
  TRequestSettings settings;
};

std::mutex& KeptMutex() {
  static std::mutex mutex;
  return mutex;
}

TKept& Kept() {
  static TKept kept;
  return kept;
}

}  // namespace

TRequestSettings CurrentRequestSettings() {
  const std::uint64_t writes = IniFileWrites();
  std::string generation;
  if (TSettingsPass::Recall(TSettingsPass::kValue, kPassKey, generation)) {
    std::lock_guard<std::mutex> lock(KeptMutex());
    const TKept& kept = Kept();
    if (generation == std::to_string(kept.generation) && kept.writes == writes) return kept.settings;
  }
  TRequestSettings fresh{std::make_shared<const TMonitorSetup>(), std::make_shared<const TVSKKDRini>(false),
                         std::make_shared<const TGiftIni>()};
  if (TSettingsPass::Open()) {
    std::lock_guard<std::mutex> lock(KeptMutex());
    static std::uint64_t generations = 0;
    Kept() = {++generations, writes, fresh};
    TSettingsPass::Remember(TSettingsPass::kValue, kPassKey, std::to_string(Kept().generation));
  }
  return fresh;
}

}  // namespace quorlen
