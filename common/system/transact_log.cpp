#include "common/system/transact_log.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

#include "common/settings/monitor_setup.h"
#include "platform/ini_file.h"
#include "platform/ini_file_cache.h"
#include "platform/settings_pass.h"

namespace quorlen {

namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const TraceSink>& CurrentSink() {
  static std::shared_ptr<const TraceSink> sink;
  return sink;
}

std::shared_ptr<const TraceSink> Sink() {
  std::lock_guard<std::mutex> lock(SinkMutex());
  return CurrentSink();
}

// Outside a pass the level is read anew for every entry, so that an edit of
// the file takes effect at once; a file that cannot be read gives level 0.
// Only the one key is read: the whole server settings object would also read
// the registry.
int ReadConfiguredLevel() {
  try {
    const TMemIniFile ini(TMonitorSetup::FileName());
    return static_cast<int>(ini.ReadInteger("LOGGING", "DETAILLEVEL", 0));
  } catch (...) {
    return 0;
  }
}

// Within a pass of the request loop the file is looked at once anyway
// (settings_pass.h): its level is kept for the pass, unless this process
// writes a settings file meanwhile. Finding the file's path and its parsed
// copy for every entry cost a request as much as writing its log lines.
int ConfiguredLevel() {
  constexpr const char* kKey = "\x01trace level";
  const std::string writes = std::to_string(IniFileWrites()) + ":";
  std::string kept;
  if (TSettingsPass::Recall(TSettingsPass::kValue, kKey, kept) && kept.starts_with(writes)) {
    return std::atoi(kept.c_str() + writes.size());
  }
  const int level = ReadConfiguredLevel();
  TSettingsPass::Remember(TSettingsPass::kValue, kKey, writes + std::to_string(level));
  return level;
}

}  // namespace

TraceSink SetTraceSink(TraceSink sink) {
  std::shared_ptr<const TraceSink> replacement;
  if (sink) replacement = std::make_shared<const TraceSink>(std::move(sink));
  std::lock_guard<std::mutex> lock(SinkMutex());
  std::shared_ptr<const TraceSink> previous = std::exchange(CurrentSink(), replacement);
  return previous ? *previous : TraceSink();
}

void TransactLog(bool isError, int level, const std::string& text) noexcept {
  try {
    if (ConfiguredLevel() < level) return;
    // The sink is called outside the lock, so it may trace or re-register itself.
    const std::shared_ptr<const TraceSink> sink = Sink();
    if (sink) (*sink)(isError, text);
  } catch (...) {
    // A failing window loses the entry; the caller goes on.
  }
}

}  // namespace quorlen
