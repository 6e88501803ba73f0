/*
 * Reduces the wall clock to its place within the UTC day.
 */
#include "linkservers/link/ms_since_midnight.h"

#include <chrono>

#include "platform/clock.h"

namespace quorlen {

std::int32_t GetMsSinceMidnight() {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<milliseconds>(Now().time_since_epoch());
  constexpr std::int64_t kDay = 86400000;
  // A time before the epoch stays in range: -1 becomes 86399999.
  return static_cast<std::int32_t>(((sinceEpoch.count() % kDay) + kDay) % kDay);
}

}  // namespace quorlen
