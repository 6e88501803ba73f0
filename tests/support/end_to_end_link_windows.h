#pragma once
// The link windows of the tests that run the real server and local servers
// over the simulated modem. A silent host is still given up on quickly (the
// host's ENQ and each frame), but the windows that only the machine's speed
// fills (the call coming up, setting the modem up and hanging up, reaching an
// open line) keep a margin that holds on a busy machine.
#include "KDRCom/link/link_windows.h"

namespace quorlen::testing {

inline constexpr const char* kEndToEndLinkWindows =
    "carrier=10000,enq=1500,frame=1500,deadline=20000,overhead=15000,drop=5000";

}  // namespace quorlen::testing
