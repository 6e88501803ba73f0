#pragma once
// The events waiting on a non-blocking inotify descriptor, one read of them
// after another until none is left: each event with its entry's name (empty
// for the folder itself), then `afterRead` once the read's events are told.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace quorlen {

template <typename Each, typename AfterRead>
void ReadInotifyEvents(int fd, Each each, AfterRead afterRead) {
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      inotify_event event{};
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      each(event, std::string_view(name, event.len > 0 ? ::strnlen(name, event.len) : 0));
    }
    afterRead();
  }
}

template <typename Each>
void ReadInotifyEvents(int fd, Each each) {
  ReadInotifyEvents(fd, each, [] {});
}

}  // namespace quorlen
