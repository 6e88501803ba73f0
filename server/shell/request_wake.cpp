#include "server/shell/request_wake.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include "platform/system_root.h"
#include "server/intake/transact_file_queue.h"

namespace quorlen {

namespace {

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
  if (epoll_ < 0 || signal_ < 0 || !AddToEpoll(epoll_, signal_)) {
    CloseIfOpen(epoll_);
    CloseIfOpen(signal_);
    return;
  }
  // Without notifications the listener's requests still wake the loop.
  TFolderWatch& watch = TFolderWatch::Instance();
  if (watch.Fd() >= 0 && AddToEpoll(epoll_, watch.Fd())) {
    listener_ = watch.AddListener([this](const TFolderWatch::TEvent& event) { Told(event); });
  }
}

TRequestWake::~TRequestWake() {
  if (listener_ != 0) TFolderWatch::Instance().RemoveListener(listener_);
  CloseIfOpen(signal_);
  CloseIfOpen(epoll_);
}

void TRequestWake::Watch(const TFolderList& folders) {
  if (listener_ == 0 || folders == nullptr || folders == watched_) return;
  paths_.clear();
  for (const std::string& folder : *folders) {
    const std::string path = MapPath(folder);
    if (TFolderWatch::Instance().Watch(path)) paths_.insert(path);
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
  ReadEvents();
  const bool pending = std::exchange(pending_, false);
  std::uint64_t count = 0;
  return ::read(signal_, &count, sizeof count) == static_cast<ssize_t>(sizeof count) || pending;
}

void TRequestWake::TakeFolderEvents() {
  ReadEvents();
  pending_ = false;  // the look at the folders that follows finds them
}

void TRequestWake::ReadEvents() {
  if (listener_ == 0) return;
  taking_ = true;
  TFolderWatch::Instance().Take();
  taking_ = false;
}

void TRequestWake::Told(const TFolderWatch::TEvent& event) {
  // Events read here are the caller's to act on; read by another user of
  // the notifications (a look at the folders), they still start the loop.
  const auto wake = [this] {
    if (taking_) {
      pending_ = true;
    } else {
      Signal();
    }
  };
  if (event.overflow) {
    wake();  // events were lost: one pass finds whatever they were
    if (lost_) lost_();
    return;
  }
  if (!paths_.contains(event.folder)) return;
  if ((event.mask & IN_IGNORED) != 0) {
    // A folder went away: the next pass watches its list afresh.
    paths_.erase(event.folder);
    watched_.reset();
    return;
  }
  if ((event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) == 0 || event.name.empty()) return;
  if (!TTransactFileQueue::IsRequestFileName(event.name)) return;
  wake();
  if (closed_) closed_(JoinPath(event.folder, event.name));
}

}  // namespace quorlen
