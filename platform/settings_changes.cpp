#include "platform/settings_changes.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/ini_file_cache.h"
#include "platform/inotify_events.h"
#include "platform/settings_pass.h"

namespace quorlen {

namespace {

// A file written whole and closed, replaced, created, removed or renamed;
// its mode changed; the folder itself moved or removed. A settings file is
// not held open for writing, so a write shows as its close.
constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Deep enough for any folder of a system root; a path nested deeper is left
// to the look's time.
constexpr int kMaxDepth = 64;

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class TSettingsWatch {
 public:
  static TSettingsWatch& Instance() {
    // Never destroyed: passes may ask until the process ends.
    static TSettingsWatch* watch = new TSettingsWatch;
    return *watch;
  }

  void Watch(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (inotify_ < 0 || path.empty() || path[0] != '/') return;
    const std::string parent = FolderOf(path);
    if (const auto known = files_.find(path); known != files_.end() && known->second == parent &&
                                              folders_.contains(parent)) {
      return;
    }
    std::string folder = parent;
    std::string name = NameOf(path);
    for (int depth = 0; depth < kMaxDepth && !folder.empty(); ++depth) {
      const int descriptor = WatchFolder(folder);
      if (descriptor >= 0) {
        names_[descriptor].insert(name);
        files_[path] = folder;
        return;
      }
      if (errno != ENOENT && errno != ENOTDIR) return;
      if (folder == "/") return;
      name = NameOf(folder);
      folder = FolderOf(folder);
    }
  }

  std::uint64_t Changes() {
    if (inotify_ >= 0 && TSettingsPass::FirstAskInPass()) {
      std::lock_guard<std::mutex> lock(mutex_);
      Take();
    }
    return changes_.load(std::memory_order_acquire);
  }

 private:
  TSettingsWatch() : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

  // The folder's watch descriptor; -1 with errno when it cannot be watched.
  int WatchFolder(const std::string& folder) {
    if (const auto known = folders_.find(folder); known != folders_.end()) return known->second;
    const int descriptor = ::inotify_add_watch(inotify_, folder.c_str(), kEvents);
    if (descriptor < 0) return -1;
    folders_[folder] = descriptor;
    return descriptor;
  }

  void Take() {
    ReadInotifyEvents(inotify_,
                      [&](const inotify_event& event, std::string_view name) { Told(event, std::string(name)); });
  }

  void Told(const inotify_event& event, const std::string& name) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
      ++changes_;  // lost: any file may have changed
      return;
    }
    if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
      // The folder went or moved: its files are watched afresh by their
      // next look, wherever their paths lead then. A moved folder's watch
      // would follow it elsewhere.
      ++changes_;
      if ((event.mask & IN_MOVE_SELF) != 0) (void)::inotify_rm_watch(inotify_, event.wd);
      Forget(event.wd);
      return;
    }
    const auto names = names_.find(event.wd);
    if (names != names_.end() && names->second.contains(name)) ++changes_;
  }

  void Forget(int descriptor) {
    names_.erase(descriptor);
    std::erase_if(folders_, [&](const auto& folder) { return folder.second == descriptor; });
  }

  int inotify_ = -1;
  std::mutex mutex_;
  std::atomic<std::uint64_t> changes_{0};
  std::unordered_map<std::string, int> folders_;                      // watched folder -> descriptor
  std::unordered_map<int, std::unordered_set<std::string>> names_;    // descriptor -> names that count
  std::unordered_map<std::string, std::string> files_;                // settings file -> folder watched for it
};

}  // namespace

void WatchSettingsFile(const std::string& path) { TSettingsWatch::Instance().Watch(path); }

std::uint64_t SettingsChanges() { return TSettingsWatch::Instance().Changes() + IniFileWrites(); }

}  // namespace quorlen
