#pragma once
// Milliseconds since midnight of the system clock in UTC (0 to 86399999).
// Only the traffic log's time stamps use it: every wait of the link is
// measured on the monotonic clock.
#include <cstdint>

namespace quorlen {

std::int32_t GetMsSinceMidnight();

}  // namespace quorlen
