#pragma once
// The one way a call goes from one of the server's threads to another (the
// messages of thread_messages.h, the wake-ups of the work's mailbox and of
// its log, the message window's hand-over): a queued call to an object of
// the other thread, its order made visible to ThreadSanitizer
// (thread_sanitizer.h), which cannot see the lock Qt queues it under.
#include <QObject>
#include <functional>

#include "server/loop/thread_messages.h"

namespace quorlen {

// Runs `run` on `receiver`'s thread: queued, or with Qt::AutoConnection at
// once when the caller is on that thread already. Dropped with `receiver`.
// Never blocking (Qt::BlockingQueuedConnection throws): a wait for the other
// thread is a row's `waits` in thread_messages.h.
void CrossThreads(QObject* receiver, std::function<void()> run, Qt::ConnectionType type);

// A message of the table, noted (NoteThreadMessage) and sent as above.
void PostThreadMessage(QObject* receiver, TThreadMessage message, std::function<void()> run,
                       Qt::ConnectionType type = Qt::QueuedConnection);

}  // namespace quorlen
