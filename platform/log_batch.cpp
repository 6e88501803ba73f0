#include "platform/log_batch.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quorlen {

namespace {

struct TThreadBatch {
  int depth = 0;  // batches open
  std::vector<TLogLineBatch::TWriter*> writers;  // holding lines, in the order they first held one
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

void TLogLineBatch::Flush() {
  // A writer that traces while it writes (a notice) holds nothing more: the
  // batch is taken first, so it is not walked while it changes.
  while (!t_batch.writers.empty()) {
    const std::vector<TWriter*> writers = std::exchange(t_batch.writers, {});
    for (TWriter* writer : writers) writer->WriteHeld();
  }
}

void TLogLineBatch::Forget(TWriter& writer) { std::erase(t_batch.writers, &writer); }

TLogLinesAtOnce::TLogLinesAtOnce() : depth_(std::exchange(t_batch.depth, 0)) { TLogLineBatch::Flush(); }

TLogLinesAtOnce::~TLogLinesAtOnce() { t_batch.depth = depth_; }

}  // namespace quorlen
