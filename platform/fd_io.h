#pragma once
// Whole writes and reads on a descriptor: a short write or read goes on where
// it stopped and a signal that interrupts one is not a failure.
#include <cstddef>
#include <string>

namespace quorlen {

// write() until every byte is out; false on an error (errno tells which).
[[nodiscard]] bool WriteAll(int fd, const char* data, std::size_t size);
[[nodiscard]] inline bool WriteAll(int fd, const std::string& bytes) {
  return WriteAll(fd, bytes.data(), bytes.size());
}

// send() on a socket until every byte is out, without SIGPIPE when the peer
// has gone; false on an error or a closed peer.
[[nodiscard]] bool SendAll(int fd, const char* data, std::size_t size);
[[nodiscard]] inline bool SendAll(int fd, const std::string& bytes) {
  return SendAll(fd, bytes.data(), bytes.size());
}

// recv() until `size` bytes have come; false on an error or an early end.
[[nodiscard]] bool ReceiveAll(int fd, char* data, std::size_t size);

}  // namespace quorlen
