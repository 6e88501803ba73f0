#pragma once
// The listening socket a service manager opened for the key service and
// handed to it at start (socket activation: LISTEN_PID and LISTEN_FDS, the
// socket at descriptor 3). The manager holds the port from boot, so no other
// process of the machine can take it first.
#include <string>

namespace quorlen {

// The inherited listening TCP socket, or -1 when none was handed to this
// process. The variables are removed, so nothing the service starts takes
// them as its own. `error` says why a socket that was handed over is unusable.
int TakeInheritedListener(std::string& error);

}  // namespace quorlen
