#include "common/system/transact_log.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

#include "common/settings/monitor_setup.h"
#include "platform/ini_file.h"
#include "platform/ini_file_cache.h"
#include "platform/log_follow.h"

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

// A file that cannot be read gives level 0. Only the one key is read: the
// whole server settings object would also read the registry.
int ReadConfiguredLevel() {
  try {
    const TMemIniFile ini(TMonitorSetup::FileName());
    return static_cast<int>(ini.ReadInteger("LOGGING", "DETAILLEVEL", 0));
  } catch (...) {
    return 0;
  }
}

// The level is kept for a second and read again after that, so that an edit
// of the file takes effect within a second; an edit saved by this process (the
// setup dialog) and another system root (a test's) take effect at once.
// Finding the file's path and its parsed copy once per pass of the request
// loop, and for each group the committing thread synced, cost a request about
// as much as writing its log lines.
constexpr std::chrono::milliseconds kLevelKeptFor{1000};

// Each thread keeps its own, so an entry takes no lock.
struct TKeptLevel {
  bool read = false;
  int level = 0;
  std::chrono::steady_clock::time_point readAt{};
  std::uint64_t writes = 0;
  // The root as the environment names it, compared by address: a value set
  // anew is a string of its own (the C library keeps every value it set), and
  // QuorlenRoot() would make a string for every entry.
  const char* root = nullptr;
};

int ConfiguredLevel() {
  thread_local TKeptLevel kept;
  const auto now = CoarseMonotonicNow();
  const std::uint64_t writes = IniFileWrites();
  const char* root = std::getenv("QUORLEN_ROOT");
  const auto age = now - kept.readAt;
  if (kept.read && kept.writes == writes && kept.root == root && age < kLevelKeptFor &&
      age >= std::chrono::steady_clock::duration::zero()) {
    return kept.level;
  }
  // Kept before it is read: a settings problem found on the way is traced.
  kept = {true, kept.level, now, writes, root};
  kept.level = ReadConfiguredLevel();
  return kept.level;
}

}  // namespace

TraceSink SetTraceSink(TraceSink sink) {
  std::shared_ptr<const TraceSink> replacement;
  if (sink) replacement = std::make_shared<const TraceSink>(std::move(sink));
  std::lock_guard<std::mutex> lock(SinkMutex());
  std::shared_ptr<const TraceSink> previous = std::exchange(CurrentSink(), replacement);
  return previous ? *previous : TraceSink();
}

bool TraceLevelPasses(int level) noexcept {
  try {
    return ConfiguredLevel() >= level;
  } catch (...) {
    return false;
  }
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
