#pragma once
// The link windows of the tests that run the real server and local servers
// over the simulated modem: far shorter than the program's own, so that a
// silent host is given up on in seconds, yet each with a margin that holds
// on a busy machine, where the simulated modem and host may take a second or
// more to answer.
#include "linkservers/link/link_windows.h"

namespace quorlen::testing {

inline constexpr const char* kEndToEndLinkWindows =
    "carrier=10000,enq=5000,frame=5000,deadline=20000,overhead=15000,drop=5000";

// A silent host given up on within seconds of the request (ten frame windows
// of half a second), the dial before it with the margins above: with dial
// windows of a second or two the caller's bound came quickly too, but a busy
// machine's simulated modem failed the dial ("All routes bad") before any
// request was sent.
inline constexpr const char* kSilentHostLinkWindows = "carrier=10000,enq=5000,overhead=15000,frame=500,deadline=500";

}  // namespace quorlen::testing
