#pragma once
// The link windows of the tests that drive a local server's line over the
// simulated modem directly: short enough for tests, long enough for a loaded
// machine, where the simulated modem and host may take a second or more.
namespace quorlen::testing {

inline constexpr const char* kTestWindows = "carrier=10000,enq=5000,frame=1500,deadline=5000,overhead=15000,drop=5000";
// Dialling through a table of numbers, some of whose hosts never send ENQ:
// each such number must still end within the test.
inline constexpr const char* kDialTableWindows = "carrier=10000,enq=2500,frame=1500,deadline=5000,overhead=15000";
// An exchange given up on soon after its request (a deadline of 0.6 s).
inline constexpr const char* kShortDeadlineWindows = "carrier=10000,enq=5000,frame=3000,deadline=600,overhead=15000";

}  // namespace quorlen::testing
