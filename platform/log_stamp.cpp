/*
 * Makes the text anew whenever the clock's floored second differs from the kept one, so a clock
 * set back shows too.
 */
#include "platform/log_stamp.h"

#include <chrono>

#include "platform/clock.h"

namespace quorlen {

const std::string& TLogStamp::Now() {
  const TimePoint now = quorlen::Now();
  const std::int64_t second = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
  if (second != second_) {
    second_ = second;
    text_ = FormatDateTime(format_, ToLocal(now));
  }
  return text_;
}

}  // namespace quorlen
