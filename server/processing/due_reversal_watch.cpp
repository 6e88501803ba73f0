#include "server/processing/due_reversal_watch.h"

#include <strings.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/inotify_events.h"

namespace quorlen {

namespace {

// A write into the file, the file closed after writing, made, or put in
// place by a rename; the folder itself removed or moved, which ends the watch.
constexpr std::uint32_t kWatchedFileEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

TWatchedFile::TWatchedFile(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash + 1 >= path.size()) return;
  name_ = path.substr(slash + 1);
  inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return;
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  watch_ = ::inotify_add_watch(inotify_, folder.c_str(), kWatchedFileEvents);
}

TWatchedFile::~TWatchedFile() {
  if (inotify_ >= 0) ::close(inotify_);
}

bool TWatchedFile::Changed() {
  if (!Complete()) return true;
  bool changed = false;
  ReadInotifyEvents(inotify_, [&](const inotify_event& event, std::string_view name) {
    if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
      // The folder went or moved: from now on every look is told a change.
      watch_ = -1;
      changed = true;
    } else if ((event.mask & IN_Q_OVERFLOW) != 0) {
      changed = true;
    } else if (name.size() == name_.size() && ::strncasecmp(name.data(), name_.data(), name.size()) == 0) {
      // Found whatever the case of its name, as the file is.
      changed = true;
    }
  });
  return changed || !Complete();
}

}  // namespace quorlen
