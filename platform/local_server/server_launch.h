#pragma once
// Starting a server program on demand and waiting until it listens.
#include <chrono>
#include <memory>
#include <string>

#include "platform/local_server/hresult.h"
#include "platform/local_server/server_connection.h"

namespace quorlen {

// Connects to the server at `socketPath`, starting `programPath` (by its path,
// with no arguments, in a session of its own) when nothing listens there yet,
// and polling for its socket for at most `limit`. S_OK with the connection;
// ServerExecFailure when the program cannot be started, ends, or does not
// listen in time; AccessDenied when the socket's owner is another user.
HRESULT ConnectOrLaunchServer(const std::string& programPath, const std::string& socketPath,
                              std::chrono::milliseconds limit,
                              std::shared_ptr<TServerConnection>& connection);

}  // namespace quorlen
