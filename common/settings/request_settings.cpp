#include "common/settings/request_settings.h"

#include <cstdint>
#include <string>

#include "common/settings/gift_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/settings_changes.h"
#include "platform/settings_pass.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// The set this thread's passes share, and what it was made under.
struct TKept {
  bool made = false;
  std::int64_t madeAt = 0;   // when the pass that made it began
  std::int64_t takenAt = 0;  // when the last pass that took it began
  std::uint64_t changes = 0;  // SettingsChanges() then
  std::string root;
  TRequestSettings settings;
};

thread_local TKept kept;

}  // namespace

TRequestSettings CurrentRequestSettings() {
  std::int64_t began = 0;
  const bool inPass = TSettingsPass::BeganAt(began);
  const std::uint64_t changes = SettingsChanges();
  if (inPass && kept.made && kept.changes == changes) {
    // Asked again in the pass that took it: several times per request.
    if (kept.takenAt == began) return kept.settings;
    if (TSettingsPass::StillFresh(kept.madeAt) && kept.root == QuorlenRoot()) {
      kept.takenAt = began;
      return kept.settings;
    }
  }
  TRequestSettings fresh{std::make_shared<const TMonitorSetup>(), std::make_shared<const TVSKKDRini>(false),
                         std::make_shared<const TGiftIni>()};
  if (inPass) kept = {true, began, began, changes, QuorlenRoot(), fresh};
  return fresh;
}

}  // namespace quorlen
