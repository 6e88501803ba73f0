/*
 * Runs a timer thread that writes the wait note unless the destructor ends the wait first.
 */
#include "linkservers/support/key_wait_watch.h"

#include "common/crypto/encryption_key.h"

namespace quorlen {

TKeyWaitWatch::TKeyWaitWatch(TLinkServer link) : link_(link) {
  thread_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    if (done_.wait_for(lock, KeyServiceWaitNoticeAfter, [this] { return ended_; })) return;
    noted_ = true;
    WriteLinkWaitNote(link_, std::string(LinkServerName(link_)) + " is " + KeyWaitText());
  });
}

TKeyWaitWatch::~TKeyWaitWatch() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  done_.notify_all();
  thread_.join();
  // Needs no lock: the join above has ended the thread that sets noted_.
  if (noted_) ClearLinkWaitNote(link_);
}

}  // namespace quorlen
