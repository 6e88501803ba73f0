#pragma once
// The process's change notifications of folders, one inotify instance for
// every user of them. A user asks for a folder to be watched, and learns
// whether it changed since it last looked by comparing a count that grows with
// every change reported in it (an entry created, deleted, renamed or closed
// after writing, the folder itself moved or deleted), so an unchanged folder
// costs no look at all. A folder whose changes the notifications may not show
// (a network file system, where other machines write; a watch that could not
// be made or was lost) has no count, and its user looks at it every time.
// Events are read when a user asks (Take); each is also handed to every
// listener (the request loop's wake-up), whoever asked. A user of many
// folders asks which changed since it last asked (ChangedSince), so that a
// round of looks costs nothing per unchanged folder.
//
// A process whose users care only for some of the entries (the server: the
// request files coming) says which (SetEntryFilter): the events of any other
// entry, most of them the users' own doing (a request renamed to its hold,
// an answer put in place), are dropped as they are read. A count then grows
// with every change of interest only, and a folder where nothing of interest
// happened costs its users no look.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorlen {

class TFolderWatch {
 public:
  struct TEvent {
    std::string folder;  // the watched folder's path
    std::string name;    // the entry's name; empty for the folder itself
    std::uint32_t mask = 0;
    bool overflow = false;  // events were lost: any folder may have changed
  };
  using TListener = std::function<void(const TEvent&)>;
  // Whether an event of the entry `name` with `mask` is of interest.
  using TEntryFilter = bool (*)(std::string_view name, std::uint32_t mask);

  static TFolderWatch& Instance();

  // Readable when events wait; -1 when the system gives no notifications.
  int Fd() const { return inotify_; }

  // Watches `path` (a folder of this machine) from now on; an existing
  // watch stays. False when no watch could be made.
  bool Watch(const std::string& path);
  // Reads the events waiting: counts go up and the listeners hear of each.
  // Never blocks.
  void Take();
  // The folder's count, when its notifications show every change to it.
  bool Generation(const std::string& path, std::uint64_t& generation) const;
  // The paths of the folders that changed, were watched anew or lost their
  // watch since `serial` (0 the first time), in the order of their last
  // change; `serial` is then moved on to now. False, with `serial` moved on,
  // when events were lost meanwhile: any folder may have changed.
  bool ChangedSince(std::uint64_t& serial, std::vector<std::string>& paths);

  // Listeners, by a number that removes them again.
  int AddListener(TListener listener);
  void RemoveListener(int id);

  // The events of entries the system reports (inotify's mask): by default
  // an entry created, deleted, renamed or closed after writing.
  static const std::uint32_t kEveryEntryEvent;
  // The entries whose events count and are heard from now on; null (the
  // default) is every one. `events`: the only events of entries asked of the
  // system at all, so that the others cost neither it nor the reader. The
  // folders' own events and lost events always count.
  void SetEntryFilter(TEntryFilter filter, std::uint32_t events = kEveryEntryEvent);

  // Hears every event of an entry, in the order the system reports them,
  // before the filter drops any (the folder's watched path, the entry's
  // name, the mask), and each loss of events (empty path and name,
  // IN_Q_OVERFLOW): a user that must know which of two changes came first
  // (an answer taken away, a request of its name made) learns it here,
  // whatever the filter lets count. `events`: asked of the system besides
  // the filter's. Called with the watch's lock held: it must not call back.
  using TEntryObserver = void (*)(std::string_view folder, std::string_view name, std::uint32_t mask);
  void SetEntryObserver(TEntryObserver observer, std::uint32_t events);

  TFolderWatch(const TFolderWatch&) = delete;
  TFolderWatch& operator=(const TFolderWatch&) = delete;

 private:
  TFolderWatch();
  ~TFolderWatch();

  struct TWatched {
    std::string path;
    std::uint64_t changes = 0;
    bool complete = false;  // a local file system: every change is reported
  };

  // Gives the folder's path the next serial of changes.
  void Changed(const std::string& path);
  // Gives the folders changed by the read being taken their serials.
  void TakeChangedNow();
  // The listeners as they are now; a listener may add or remove listeners
  // while the events are handed out.
  void SnapListeners();

  int inotify_ = -1;
  mutable std::recursive_mutex mutex_;
  std::unordered_map<int, TWatched> watches_;         // by watch descriptor
  std::unordered_map<std::string, int> descriptors_;  // by path
  // Grows when events were lost: added to every folder's count.
  std::uint64_t lost_ = 0;
  // Every change, watch made or lost takes the next serial; each path is
  // kept under the serial of its last change only.
  std::uint64_t serial_ = 0;
  std::uint64_t lostAt_ = 0;
  std::map<std::uint64_t, std::string> journal_;
  std::unordered_map<std::string, std::uint64_t> lastChange_;
  std::vector<std::string> changedNow_;  // by the read being taken
  std::map<int, TListener> listeners_;
  std::shared_ptr<const std::vector<TListener>> heard_ = std::make_shared<std::vector<TListener>>();
  int nextListener_ = 0;
  // Asks the system for the events of entries the users want on every folder watched.
  void AskForEvents(std::uint32_t events);

  TEntryFilter filter_ = nullptr;
  std::uint32_t entryEvents_ = kEveryEntryEvent;
  TEntryObserver observer_ = nullptr;
  std::uint32_t observedEvents_ = 0;
};

}  // namespace quorlen
