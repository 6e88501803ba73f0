#pragma once
// A link program's wait for the card-data key, watched: the key may be asked
// for inside the encryption library, whose wait says nothing to anyone, so a
// watch beside it writes the program's wait note (link_wait_note.h) once the
// wait has lasted KeyServiceWaitNoticeAfter, for the server's trace, and
// removes it when the wait ends. The watch is a thread for the life of the
// wait alone, ended (joined) with it.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/store/link_wait_note.h"

namespace quorlen {

class TKeyWaitWatch {
 public:
  explicit TKeyWaitWatch(TLinkServer link);
  ~TKeyWaitWatch();
  TKeyWaitWatch(const TKeyWaitWatch&) = delete;
  TKeyWaitWatch& operator=(const TKeyWaitWatch&) = delete;

 private:
  const TLinkServer link_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool ended_ = false;
  bool noted_ = false;
  std::thread thread_;
};

}  // namespace quorlen
