#include "platform/log_batch.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quorlen {

namespace {

struct TThreadBatch {
  int depth = 0;  // batches open
  std::vector<TLogLineBatch::TWriter*> writers;  // holding lines, in the order they first held one
  std::vector<TLogLineBatch::TWriter*> walking;  // being written by Flush
  bool flushing = false;
};

thread_local TThreadBatch t_batch;

}  // namespace

TLogLineBatch::TLogLineBatch() { ++t_batch.depth; }

TLogLineBatch::~TLogLineBatch() {
  Flush();
  --t_batch.depth;
}

bool TLogLineBatch::Holding() { return t_batch.depth > 0; }

void TLogLineBatch::Held(TWriter& writer) {
  std::vector<TWriter*>& writers = t_batch.writers;
  if (std::find(writers.begin(), writers.end(), &writer) == writers.end()) writers.push_back(&writer);
}

void TLogLineBatch::Flush() noexcept {
  // A writer that traces while it writes holds the line for the next round:
  // the list is taken first, so it is not walked while it changes. Both
  // lists keep their room, so that a flush for every request allocates nothing.
  if (t_batch.flushing) return;
  t_batch.flushing = true;
  while (!t_batch.writers.empty()) {
    t_batch.walking.swap(t_batch.writers);
    for (TWriter* writer : t_batch.walking) {
      if (writer == nullptr) continue;  // went away meanwhile
      // As for a line written at once: a log that fails loses the lines, and
      // the caller (about to wait, or closing its batch) goes on.
      try {
        writer->WriteHeld();
      } catch (...) {
      }
    }
    t_batch.walking.clear();
  }
  t_batch.flushing = false;
}

void TLogLineBatch::Forget(TWriter& writer) {
  std::erase(t_batch.writers, &writer);
  std::replace(t_batch.walking.begin(), t_batch.walking.end(), &writer, static_cast<TWriter*>(nullptr));
}

TLogLinesAtOnce::TLogLinesAtOnce() : depth_(std::exchange(t_batch.depth, 0)) { TLogLineBatch::Flush(); }

TLogLinesAtOnce::~TLogLinesAtOnce() { t_batch.depth = depth_; }

}  // namespace quorlen
