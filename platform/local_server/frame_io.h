#pragma once
// One message on a stream socket: its length (4 bytes big-endian) and its
// bytes. A length above the cap ends the conversation, so a broken peer cannot
// make the other side allocate without bound.
#include <cstddef>
#include <string>

namespace quorlen {

inline constexpr std::size_t kMaxFrameBytes = 1 << 20;

// False when the peer is gone or the socket failed (never raises SIGPIPE).
[[nodiscard]] bool SendFrame(int fd, const std::string& payload);
// False on end of stream, a read error or time-out, or an oversized frame.
[[nodiscard]] bool ReceiveFrame(int fd, std::string& payload);

}  // namespace quorlen
