#pragma once
// The hourglass around a host query of the EFSNet reports. The report classes
// have no windows: a program with a display installs what shows the busy
// cursor (and lets pending messages run once when it changes), a program
// without one installs nothing and the calls do nothing.
#include <memory>

namespace quorlen {

class TBusyCursor {
 public:
  virtual ~TBusyCursor() = default;
  virtual void Begin() = 0;  // the hourglass
  virtual void End() = 0;    // the default cursor again
};

// Installs the cursor (nullptr: none); gives the previous one.
std::shared_ptr<TBusyCursor> SetReportBusyCursor(std::shared_ptr<TBusyCursor> cursor);

// The hourglass for the life of the scope, however the work between ends.
class TBusyCursorScope {
 public:
  TBusyCursorScope();
  ~TBusyCursorScope();
  TBusyCursorScope(const TBusyCursorScope&) = delete;
  TBusyCursorScope& operator=(const TBusyCursorScope&) = delete;

 private:
  std::shared_ptr<TBusyCursor> cursor_;
};

}  // namespace quorlen
