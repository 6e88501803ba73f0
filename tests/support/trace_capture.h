#pragma once
// Catches the trace log's entries in a test, in place of the monitor window.
#include <mutex>
#include <string>
#include <vector>

#include "common/system/transact_log.h"

namespace quorlen::testing {

struct TraceEntry {
  bool isError = false;
  std::string text;
};

// Registers itself as the trace sink for its lifetime and puts back the
// previous sink afterwards.
class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::vector<TraceEntry> Entries() const;
  std::vector<std::string> Lines() const;
  // True when some entry's text holds `part`.
  bool Contains(const std::string& part) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<TraceEntry> entries_;
  TraceSink previous_;
};

}  // namespace quorlen::testing
