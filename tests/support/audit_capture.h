#pragma once
// Sends the event log of this process to a file of its own for the life of
// the object, and reads the entries back.
#include <string>
#include <vector>

#include "platform/event_log.h"

namespace quorlen::testing {

class AuditCapture {
 public:
  AuditCapture();
  ~AuditCapture();
  AuditCapture(const AuditCapture&) = delete;
  AuditCapture& operator=(const AuditCapture&) = delete;

  const std::string& Path() const { return path_; }
  std::vector<TEventLogEntry> Entries() const;

 private:
  std::string path_;
  std::string previous_;
  bool hadPrevious_ = false;
};

}  // namespace quorlen::testing
