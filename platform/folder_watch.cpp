#include "platform/folder_watch.h"

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/inotify_events.h"

namespace quorlen {

namespace {

// The folder's own events, always asked for.
constexpr std::uint32_t kFolderEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// File systems whose notifications show every change, whoever makes it: all
// writers are on this machine. On a network file system the writes of other
// machines are not reported.
bool ReportsEveryChange(const std::string& path) {
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 alike
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case 0x2FC12FC1:  // zfs
      return true;
    default:
      return false;
  }
}

}  // namespace

const std::uint32_t TFolderWatch::kEveryEntryEvent = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

TFolderWatch& TFolderWatch::Instance() {
  // Never destroyed: users may ask until the process ends.
  static TFolderWatch* watch = new TFolderWatch;
  return *watch;
}

TFolderWatch::TFolderWatch() : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

TFolderWatch::~TFolderWatch() {
  if (inotify_ >= 0) ::close(inotify_);
}

bool TFolderWatch::Watch(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (inotify_ < 0 || path.empty()) return false;
  if (descriptors_.contains(path)) return true;
  const int descriptor = ::inotify_add_watch(inotify_, path.c_str(), entryEvents_ | observedEvents_ | kFolderEvents);
  if (descriptor < 0) return false;
  // Another path to the same folder shares the watch; the newest path names it.
  if (const auto old = watches_.find(descriptor); old != watches_.end()) {
    descriptors_.erase(old->second.path);
    Changed(old->second.path);  // its changes are no longer reported under it
  }
  TWatched& watched = watches_[descriptor];
  watched.path = path;
  // A folder watched anew may have changed before its watch: a fresh count
  // that no earlier look recorded.
  ++watched.changes;
  watched.complete = ReportsEveryChange(path);
  descriptors_[path] = descriptor;
  Changed(path);
  return true;
}

void TFolderWatch::Changed(const std::string& path) {
  auto [last, added] = lastChange_.try_emplace(path, 0);
  if (!added) journal_.erase(last->second);
  last->second = ++serial_;
  journal_.emplace(serial_, path);
}

void TFolderWatch::Take() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (inotify_ < 0) return;
  TEvent told;
  // The folders changed by a read are each given their serial once, when
  // the read is taken, rather than at each of its events.
  ReadInotifyEvents(
      inotify_,
      [&](const inotify_event& event, std::string_view entry) {
        if (observer_ != nullptr) {
          if ((event.mask & IN_Q_OVERFLOW) != 0) {
            observer_({}, {}, IN_Q_OVERFLOW);
          } else if (!entry.empty()) {
            if (const auto watched = watches_.find(event.wd); watched != watches_.end()) {
              observer_(watched->second.path, entry, event.mask);
            }
          }
        }
        // Most events are of entries no user cares for: dropped before any work.
        if (filter_ != nullptr && !entry.empty() && (event.mask & IN_Q_OVERFLOW) == 0 && !filter_(entry, event.mask)) {
          return;
        }
        told.mask = event.mask;
        told.overflow = false;
        told.folder.clear();
        told.name.clear();
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
          ++lost_;
          lostAt_ = ++serial_;
          told.overflow = true;
        } else {
          const auto watched = watches_.find(event.wd);
          if (watched == watches_.end()) return;
          ++watched->second.changes;
          told.folder = watched->second.path;
          // Kept in the order of their last change.
          if (changedNow_.empty() || changedNow_.back() != told.folder) {
            std::erase(changedNow_, told.folder);
            changedNow_.push_back(told.folder);
          }
          told.name.assign(entry);
          // The folder went away: its changes are no longer reported.
          if ((event.mask & IN_IGNORED) != 0) {
            Changed(told.folder);
            std::erase(changedNow_, told.folder);
            descriptors_.erase(watched->second.path);
            watches_.erase(watched);
          }
        }
        // Kept alive while they are told: a listener may add or remove listeners.
        const std::shared_ptr<const std::vector<TListener>> listeners = heard_;
        for (const TListener& listener : *listeners) listener(told);
      },
      [&] { TakeChangedNow(); });
}

void TFolderWatch::TakeChangedNow() {
  for (const std::string& path : changedNow_) Changed(path);
  changedNow_.clear();
}

bool TFolderWatch::Generation(const std::string& path, std::uint64_t& generation) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const auto descriptor = descriptors_.find(path);
  if (descriptor == descriptors_.end()) return false;
  const TWatched& watched = watches_.at(descriptor->second);
  if (!watched.complete) return false;
  generation = watched.changes + lost_;
  return true;
}

bool TFolderWatch::ChangedSince(std::uint64_t& serial, std::vector<std::string>& paths) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Asked by a listener while a read is taken: its changes so far count.
  TakeChangedNow();
  const std::uint64_t since = std::exchange(serial, serial_);
  if (lostAt_ > since) return false;
  for (auto it = journal_.upper_bound(since); it != journal_.end(); ++it) paths.push_back(it->second);
  return true;
}

int TFolderWatch::AddListener(TListener listener) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  listeners_[++nextListener_] = std::move(listener);
  SnapListeners();
  return nextListener_;
}

void TFolderWatch::RemoveListener(int id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  listeners_.erase(id);
  SnapListeners();
}

void TFolderWatch::SnapListeners() {
  auto listeners = std::make_shared<std::vector<TListener>>();
  for (const auto& [id, listener] : listeners_) listeners->push_back(listener);
  heard_ = std::move(listeners);
}

void TFolderWatch::SetEntryFilter(TEntryFilter filter, std::uint32_t events) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  filter_ = filter;
  if (std::exchange(entryEvents_, events) == events) return;
  AskForEvents(events | observedEvents_);
}

void TFolderWatch::SetEntryObserver(TEntryObserver observer, std::uint32_t events) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  observer_ = observer;
  if (std::exchange(observedEvents_, events) == events) return;
  AskForEvents(entryEvents_ | events);
}

void TFolderWatch::AskForEvents(std::uint32_t events) {
  if (inotify_ < 0) return;
  // The folders watched already are asked for these events from now on. A
  // path that names another folder now keeps its old watch: its next look
  // finds it changed all the same.
  for (auto& [descriptor, watched] : watches_) {
    const int again = ::inotify_add_watch(inotify_, watched.path.c_str(), events | kFolderEvents);
    if (again >= 0 && again != descriptor && !watches_.contains(again)) (void)::inotify_rm_watch(inotify_, again);
  }
}

}  // namespace quorlen
