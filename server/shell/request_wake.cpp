#include "server/shell/request_wake.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/system_root.h"
#include "server/intake/transact_file_queue.h"

namespace quorlen {

namespace {

constexpr std::uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR;

void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool AddToEpoll(int epoll, int fd) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  return ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) == 0;
}

}  // namespace

TRequestWake::TRequestWake() {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  signal_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (epoll_ < 0 || signal_ < 0 || !AddToEpoll(epoll_, signal_)) {
    CloseIfOpen(epoll_);
    CloseIfOpen(signal_);
    CloseIfOpen(inotify_);
    return;
  }
  // Without inotify the listener's requests still wake the loop.
  if (inotify_ >= 0 && !AddToEpoll(epoll_, inotify_)) CloseIfOpen(inotify_);
}

TRequestWake::~TRequestWake() {
  CloseIfOpen(inotify_);
  CloseIfOpen(signal_);
  CloseIfOpen(epoll_);
}

void TRequestWake::Watch(const std::vector<std::string>& folders) {
  if (inotify_ < 0 || folders == watched_) return;
  for (const auto& [descriptor, folder] : watches_) ::inotify_rm_watch(inotify_, descriptor);
  watches_.clear();
  paths_.clear();
  for (const std::string& folder : folders) {
    const std::string path = MapPath(folder);
    const int descriptor = ::inotify_add_watch(inotify_, path.c_str(), kFileEvents);
    if (descriptor < 0) continue;
    watches_[descriptor] = folder;
    paths_[descriptor] = path;
  }
  watched_ = folders;
}

void TRequestWake::Signal() {
  if (signal_ < 0) return;
  const std::uint64_t one = 1;
  // A full counter already wakes the loop; nothing is lost by a failed write.
  (void)!::write(signal_, &one, sizeof one);
}

bool TRequestWake::Take() {
  if (epoll_ < 0) return false;
  bool wake = false;
  std::uint64_t count = 0;
  if (::read(signal_, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) wake = true;
  if (inotify_ >= 0 && TakeFileEvents()) wake = true;
  return wake;
}

bool TRequestWake::TakeFileEvents() {
  bool wake = false;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
    if (n <= 0) return wake;
    for (ssize_t at = 0; at < n;) {
      inotify_event event{};
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        wake = true;  // events were lost: one pass finds whatever they were
      } else if ((event.mask & IN_IGNORED) != 0) {
        // A folder went away (not one given up by Watch): the next pass
        // watches its list afresh.
        paths_.erase(event.wd);
        if (watches_.erase(event.wd) != 0) watched_.clear();
      } else if (event.len > 0) {
        const std::string file(name, ::strnlen(name, event.len));
        if (!TTransactFileQueue::IsRequestFileName(file)) continue;
        wake = true;
        const auto folder = paths_.find(event.wd);
        if (closed_ && folder != paths_.end()) closed_(JoinPath(folder->second, file));
      }
    }
  }
}

}  // namespace quorlen
