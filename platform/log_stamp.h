#pragma once
// The time of a log line as its text. A drain writes several lines a
// second, each of which converted the clock to local time and formatted it;
// the text is made once a second instead. One object per thread.
#include <cstdint>
#include <limits>
#include <string>

namespace quorlen {

class TLogStamp {
 public:
  // A FormatDateTime pattern of whole seconds at most.
  explicit TLogStamp(const char* format) : format_(format) {}
  // The text of the clock's time now (Now(): a test's clock too).
  const std::string& Now();

 private:
  const char* format_;
  std::int64_t second_ = std::numeric_limits<std::int64_t>::min();
  std::string text_;
};

}  // namespace quorlen
