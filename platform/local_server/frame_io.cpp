/*
 * Sends and receives length-prefixed frames, with both directions holding to the same size cap
 * before any payload byte moves.
 */
#include "platform/local_server/frame_io.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

#include "platform/fd_io.h"

namespace quorlen {

namespace {

}  // namespace

bool SendFrame(int fd, const std::string& payload) {
  if (payload.size() > kMaxFrameBytes) return false;
  const auto size = static_cast<std::uint32_t>(payload.size());
  // High byte first: a payload of 258 bytes gets the header 0, 0, 1, 2.
  const char header[4] = {static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                          static_cast<char>(size >> 8), static_cast<char>(size)};
  std::string frame(header, sizeof header);
  frame += payload;
  return SendAll(fd, frame.data(), frame.size());
}

bool ReceiveFrame(int fd, std::string& payload) {
  unsigned char header[4];
  if (!ReceiveAll(fd, reinterpret_cast<char*>(header), sizeof header)) return false;
  const std::uint32_t size = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                             (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
  // Checked before the assign, since the peer sent this number and the buffer is sized from it.
  if (size > kMaxFrameBytes) return false;
  payload.assign(size, '\0');
  // A frame of size 0 is complete with its header.
  return size == 0 || ReceiveAll(fd, payload.data(), size);
}

}  // namespace quorlen
