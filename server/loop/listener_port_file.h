#pragma once
// The port the listener got, told to whoever started the server. A test
// stores port 0 ("any free one") so that no two servers of tests running at
// once are given the same port, and learns the port from the file named by
// QUORLEN_LISTENER_PORT_FILE; without the variable nothing is written.
namespace quorlen {

inline constexpr const char* kListenerPortFileVariable = "QUORLEN_LISTENER_PORT_FILE";

// Writes "<port>\n" whole (a reader never sees part of it) to the file the
// variable names, if it names one.
void TellListenerPort(int port);

}  // namespace quorlen
