#pragma once
// A link program's start (KdrCom, FennickCom) on a thread of its own. The
// create of the program's objects is answered once the program's own start
// is over, and that start resolves its journal first, for which it may wait
// for the key service: the server's start, its trace and the requests that
// need no link are not held by it. The trace says what is waited for once
// the wait has lasted a moment, and the create is given up at a bound (a
// create moves nothing: the program releases what it made, and the start is
// tried again). The connection manager takes the objects when the start is
// over; a request that needs the link waits for it, bounded.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/crypto/encryption_key.h"
#include "common/store/link_row_writers.h"
#include "platform/local_server/server_connection.h"
#include "server/processors/base/link_restart.h"

namespace quorlen {

class TLinkStart {
 public:
  // After this long the trace says that the server waits for the program
  // (and, while the program notes one, what it waits for itself).
  static constexpr std::chrono::milliseconds kTraceAfter = KeyServiceWaitNoticeAfter;
  // The longest a start's creates are waited for: the program's start
  // waits for the key service at most once (KeyServiceWaitLimit) and for
  // its database a moment; twice the key's wait is past anything a start
  // that goes on takes. The create is then given up and tried again.
  static constexpr std::chrono::milliseconds kCreateLimit = 2 * KeyServiceWaitLimit;

  // Runs `start` (the creates and, where the program is the store's
  // processor, its StartServer) on a thread of its own; its creates are
  // given up once `createLimit` has passed since it began.
  TLinkStart(TLinkServer link, std::function<void()> start,
             std::chrono::milliseconds createLimit = kCreateLimit);
  // A create under way is given up at once; the thread is joined.
  ~TLinkStart();
  TLinkStart(const TLinkStart&) = delete;
  TLinkStart& operator=(const TLinkStart&) = delete;

  bool Over() const;
  // Waits until the start is over or `limit` has passed; true when over.
  bool WaitOver(std::chrono::milliseconds limit) const;
  // Whether a create was given up at kCreateLimit.
  bool GivenUp() const;

 private:
  // Asked between short waits of a create: traces what is waited for, and
  // false once the bound has passed or the start is to end.
  bool KeepWaiting();

  const TLinkServer link_;
  const std::chrono::steady_clock::time_point began_;
  const std::chrono::milliseconds createLimit_;
  mutable std::mutex mutex_;
  mutable std::condition_variable over_;
  bool ended_ = false;
  bool stopping_ = false;
  bool givenUp_ = false;
  // Only the start's thread: what the trace said.
  bool waitSaid_ = false;
  bool givenUpSaid_ = false;
  std::string noteSaid_;
  std::chrono::steady_clock::time_point nextNoteLook_{};
  std::thread thread_;
};

// What a start made: the program's objects (empty where a create failed)
// and the two creates' results. Written by the start's thread, read once the
// start is over.
template <typename Objects>
struct TLinkMade {
  Objects objects;
  HRESULT first = S_OK;
  HRESULT second = S_OK;
  bool givenUp = false;
};

// One link program's start as the connection manager holds it.
template <typename Objects>
struct TLinkStarting {
  std::unique_ptr<TLinkStart> start;
  std::shared_ptr<TLinkMade<Objects>> made;
  // A start that made nothing is begun again by the timer no sooner than
  // this, so a program that cannot start costs the trace a line a pause.
  std::chrono::steady_clock::time_point nextTry{};

  bool UnderWay() const { return start != nullptr; }
  // What the start made, once it is over (waited for up to `wait`): true
  // with `taken`; false while it is under way or when none was begun.
  // The thread that waits serves its window meanwhile, as a call's wait does.
  bool Take(std::chrono::milliseconds wait, TLinkMade<Objects>& taken) {
    if (!start || !AwaitWithCallWait([this](std::chrono::milliseconds step) { return start->WaitOver(step); }, wait)) {
      return false;
    }
    const bool givenUp = start->GivenUp();
    start.reset();
    taken = std::move(*made);
    taken.givenUp = givenUp;
    made.reset();
    return true;
  }
};

// The request loop's thread: a request whose link program's objects are
// missing asks for them here before it gives up on the link. The connection
// manager installs what waits (bounded) for the program's start under way
// and gives the objects then held (empty where there are none); gives back
// the one it replaces. Without one the objects stay missing.
TLinkRestarter SetLinkStartWait(TLinkRestarter wait);
void AwaitLinkStart(TKdrComObjects& objects);
void AwaitLinkStart(TFennickComObjects& objects);

}  // namespace quorlen
