#pragma once
// The signals of the stop table (stop_ways.h: SIGTERM, SIGINT, SIGHUP) ask the
// server to shut down the orderly way, finishing the request in progress,
// instead of ending it on the spot. The handler notes the ask and writes a
// byte to a pipe that the main thread watches.
namespace quorlen {

// Installs the handlers; gives the pipe's read end (-1 when it cannot be made).
int InstallShutdownSignals();
// Takes the pending bytes off the pipe.
void DrainShutdownSignals(int fd);

}  // namespace quorlen
