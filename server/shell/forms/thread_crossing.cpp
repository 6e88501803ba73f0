#include "server/shell/forms/thread_crossing.h"

#include <QMetaObject>

#include <stdexcept>
#include <utility>

#include "platform/thread_sanitizer.h"

namespace quorlen {

namespace {

// The call Qt keeps until the other thread runs it. Qt builds its own object
// around it, the last of its fields written being this one, by the move
// below: the release there covers all that the posting thread wrote of it
// (and of what `run` holds). The thread that runs it, or that drops it
// unrun, acquires the same address before it reads or frees any of it.
class TCrossingCall {
 public:
  explicit TCrossingCall(std::function<void()> run) : run_(std::move(run)) {}
  TCrossingCall(TCrossingCall&& other) noexcept : run_(std::move(other.run_)) { SanitizerRelease(this); }
  TCrossingCall(const TCrossingCall&) = delete;
  TCrossingCall& operator=(const TCrossingCall&) = delete;
  TCrossingCall& operator=(TCrossingCall&&) = delete;
  ~TCrossingCall() { SanitizerAcquire(this); }

  void operator()() {
    SanitizerAcquire(this);
    run_();
  }

 private:
  std::function<void()> run_;
};

}  // namespace

void CrossThreads(QObject* receiver, std::function<void()> run, Qt::ConnectionType type) {
  // A blocking call would wait for the other thread without a bound (the
  // other side may be waiting for this one): every wait between the threads
  // is a row of the table, with what ends it.
  if (type == Qt::BlockingQueuedConnection) throw std::logic_error("a blocking call between the server's threads");
  QMetaObject::invokeMethod(receiver, TCrossingCall(std::move(run)), type);
}

void PostThreadMessage(QObject* receiver, TThreadMessage message, std::function<void()> run,
                       Qt::ConnectionType type) {
  NoteThreadMessage(message);
  CrossThreads(receiver, std::move(run), type);
}

}  // namespace quorlen
