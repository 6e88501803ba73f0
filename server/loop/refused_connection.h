#pragma once
// The last words to a client the listener turns away. A client that has
// sent its request already would see "Connection reset by peer" instead of
// the refusal text if the connection were closed with its bytes unread, so
// the text is sent, the server's side shut for writing, and what the client
// sends is read until it closes (at most a moment) before the close.
#include <string>

namespace quorlen {

// Takes `fd` over: the drain runs beside the accept loop, so a client that
// keeps its side open never holds the listener up. Beyond a few refusals at
// once, a further one is closed after the text without the drain.
void RefuseConnection(int fd, const std::string& text);

}  // namespace quorlen
