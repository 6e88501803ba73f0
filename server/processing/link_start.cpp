/*
 * Runs a link program's start on a thread begun in the constructor; the waits of its creates ask
 * KeepWaiting, which traces the delay and decides whether to go on. The flags ended_, stopping_
 * and givenUp_ are shared between threads under mutex_. WaitOver sleeps on over_ until the thread
 * sets ended_. AwaitLinkStart works apart from this, through the callbacks that the calling thread
 * set with SetLinkStartWait.
 */
#include "server/processing/link_start.h"

#include <utility>

#include "common/store/link_wait_note.h"
#include "common/system/transact_log.h"
#include "platform/local_server/remote_object.h"
#include "platform/local_server/server_connection.h"
#include "server/processors/base/link_wait_trace.h"

namespace quorlen {

namespace {

// How often a start that waits looks at its program's wait note.
constexpr auto kNoteLookInterval = std::chrono::milliseconds(500);

thread_local TLinkRestarter startWait;

// Whole seconds, cut and not rounded: 2500 ms gives 2.
long long SecondsOf(std::chrono::milliseconds ms) {
  return std::chrono::duration_cast<std::chrono::seconds>(ms).count();
}

}  // namespace

TLinkStart::TLinkStart(TLinkServer link, std::function<void()> start, std::chrono::milliseconds createLimit)
    : link_(link), began_(std::chrono::steady_clock::now()), createLimit_(createLimit) {
  thread_ = std::thread([this, start = std::move(start)] {
    SetCreateWait([this] { return KeepWaiting(); });
    // A program held still in the start's own call is said so while it is.
    SetCallWait([] { TraceLinkCallWait(); });
    // An exception that left the thread's function would end the whole process, so each kind is
    // caught and traced here.
    try {
      start();
    } catch (const std::exception& e) {
      TransactLog(true, 0, std::string("ERROR: TConnectionManager- ") + LinkServerName(link_) + ": " + e.what());
    } catch (...) {
      TransactLog(true, 0, std::string("ERROR: TConnectionManager- ") + LinkServerName(link_) + ": unknown error");
    }
    SetCreateWait({});
    SetCallWait({});
    if (waitSaid_) {
      TransactLog(false, 0, std::string("TConnectionManager- the wait for ") + LinkServerName(link_) +
                                " to start has ended");
    }
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    over_.notify_all();
  });
}

// The flag is seen when a create next asks KeepWaiting; work of the start outside such a wait runs
// to its end before the join returns.
TLinkStart::~TLinkStart() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  thread_.join();
}

bool TLinkStart::Over() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

bool TLinkStart::WaitOver(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // The condition is tested before the first sleep too, so a start that ended earlier returns true
  // at once.
  return over_.wait_for(lock, limit, [this] { return ended_; });
}

bool TLinkStart::GivenUp() const {
  std::lock_guard lock(mutex_);
  return givenUp_;
}

bool TLinkStart::KeepWaiting() {
  const auto now = std::chrono::steady_clock::now();
  const std::string program = LinkServerName(link_);
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    if (now - began_ >= createLimit_) givenUp_ = true;
  }
  // GivenUp locks mutex_ itself, so it is called only after the block above has released it.
  // givenUp_ is never cleared: a later create of the same start is refused at once, without a
  // second trace.
  if (GivenUp()) {
    if (std::exchange(givenUpSaid_, true)) return false;
    TransactLog(true, 0, "ERROR: TConnectionManager- " + program + " did not answer the create of its objects within " +
                             std::to_string(SecondsOf(createLimit_)) +
                             " s; it is given up (nothing was sent) and tried again");
    return false;
  }
  if (now - began_ < kTraceAfter) return true;
  if (!waitSaid_) {
    waitSaid_ = true;
    TransactLog(false, 0, "TConnectionManager- waiting for " + program + " to start (its objects are not made yet): "
                              "its requests wait for it, the rest goes on; given up after " +
                              std::to_string(SecondsOf(createLimit_)) + " s and tried again");
  }
  // What the program itself waits for meanwhile (the key service, for its recovery).
  if (now >= nextNoteLook_) {
    nextNoteLook_ = now + kNoteLookInterval;
    const std::string note = ReadLinkWaitNote(link_);
    if (note != noteSaid_ && !note.empty()) {
      TransactLog(false, 0, "TConnectionManager- " + program + "'s start waits: " + note);
    }
    // An empty note is kept too, so the same note is traced again if it comes back after a gap.
    noteSaid_ = note;
  }
  return true;
}

// Gives back the callbacks replaced, so that the caller can put them back later; other threads
// keep their own.
TLinkRestarter SetLinkStartWait(TLinkRestarter wait) { return std::exchange(startWait, std::move(wait)); }

void AwaitLinkStart(TKdrComObjects& objects) {
  if (startWait.KdrCom) startWait.KdrCom(objects);
}

void AwaitLinkStart(TFennickComObjects& objects) {
  if (startWait.FennickCom) startWait.FennickCom(objects);
}

}  // namespace quorlen
