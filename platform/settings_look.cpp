#include "platform/settings_look.h"

#include <cstdint>
#include <unordered_map>

#include "platform/settings_changes.h"
#include "platform/settings_pass.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

struct TLooked {
  std::int64_t at = 0;  // the pass that looked began then
  std::uint64_t changes = 0;  // SettingsChanges() then
};

// A reader's objects are its thread's, and so are its looks; keyed by the
// system root too (a test's own).
thread_local std::unordered_map<std::string, TLooked> looks;

}  // namespace

bool SettingsLookDue(const std::string& key) {
  std::int64_t began = 0;
  if (!TSettingsPass::BeganAt(began)) return true;
  const std::uint64_t changes = SettingsChanges();
  TLooked& looked = looks[QuorlenRoot() + '\0' + key];
  if (looked.at != 0 && looked.changes == changes && TSettingsPass::StillFresh(looked.at)) return false;
  looked = {began, changes};
  return true;
}

}  // namespace quorlen
