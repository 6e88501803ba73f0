#pragma once
// The time windows of the host link, all on the monotonic clock. The program
// runs with the values below; the environment setting QUORLEN_LINK_WINDOWS
// ("carrier=2000,enq=1000,...", milliseconds) can only shorten them, which is
// how tests run the line protocol without waiting half a minute per step.
#include <chrono>
#include <cstdint>

namespace quorlen {

inline constexpr const char* kLinkWindowsVariable = "QUORLEN_LINK_WINDOWS";

struct TLinkWindows {
  using ms = std::chrono::milliseconds;
  ms Carrier{25000};   // "carrier": the dialled call must come up within this
  ms Enq{20000};       // "enq": then the host's ENQ
  ms Frame{30000};     // "frame": each byte of the host's answer; a whole frame from its STX
  ms Deadline{30000};  // "deadline": an exchange must reach an open line within this
  // "overhead": what a dial takes besides the call itself: waiting for a
  // line the other server holds, setting the modem up, hanging up.
  ms DialOverhead{35000};
  ms DropWait{30000};  // "drop": how long DropLine waits for the link thread
};

// The defaults, shortened by the environment setting where it says so.
TLinkWindows LinkWindows();

// How long dialling may take in all: each of the two numbers dialled
// `dialAttempts` times (at least once), each dial bounded by its windows.
std::chrono::milliseconds DiallingBudget(const TLinkWindows& windows, std::int32_t dialAttempts);

}  // namespace quorlen
