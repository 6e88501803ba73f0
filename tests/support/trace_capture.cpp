/*
 * Collects trace entries through a sink that appends under a mutex, while readers work on a copy
 * taken under the same mutex.
 */
#include "tests/support/trace_capture.h"

namespace quorlen::testing {

TraceCapture::TraceCapture() {
  // The sink captures this, so the object must stay in place until the destructor puts the
  // previous sink back.
  previous_ = SetTraceSink([this](bool isError, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(TraceEntry{isError, text});
  });
}

TraceCapture::~TraceCapture() { SetTraceSink(previous_); }

std::vector<TraceEntry> TraceCapture::Entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_;
}

std::vector<std::string> TraceCapture::Lines() const {
  std::vector<std::string> lines;
  for (const TraceEntry& e : Entries()) lines.push_back(e.text);
  return lines;
}

bool TraceCapture::Contains(const std::string& part) const {
  // Searches a snapshot; entries arriving meanwhile are not seen.
  for (const TraceEntry& e : Entries()) {
    if (e.text.find(part) != std::string::npos) return true;
  }
  return false;
}

void TraceCapture::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

}  // namespace quorlen::testing
