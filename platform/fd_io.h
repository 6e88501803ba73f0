#pragma once
// Whole writes and reads on a descriptor: a short write or read goes on where
// it stopped and a signal that interrupts one is not a failure. And a
// descriptor that several holders share.
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

namespace quorlen {

// write() until every byte is out; false on an error (errno tells which).
[[nodiscard]] bool WriteAll(int fd, const char* data, std::size_t size);
[[nodiscard]] inline bool WriteAll(int fd, const std::string& bytes) {
  return WriteAll(fd, bytes.data(), bytes.size());
}

// pwrite() from `offset` on until every byte is out; false on an error.
[[nodiscard]] bool WriteAllAt(int fd, const char* data, std::size_t size, off_t offset);

// send() on a socket until every byte is out, without SIGPIPE when the peer
// has gone; false on an error or a closed peer.
[[nodiscard]] bool SendAll(int fd, const char* data, std::size_t size);
[[nodiscard]] inline bool SendAll(int fd, const std::string& bytes) {
  return SendAll(fd, bytes.data(), bytes.size());
}

// recv() until `size` bytes have come; false on an error or an early end.
[[nodiscard]] bool ReceiveAll(int fd, char* data, std::size_t size);

// Makes the process's table of descriptors room for `count` (no more than
// its limit allows) at once. The table grows as descriptors are opened, and
// each time it grows while threads share it the opening thread waits for
// every processor to pass a quiescent point (about ten milliseconds): a
// server's first burst of files grew it two or three times. Called before
// the process starts its threads it costs nothing but the room.
void ReserveDescriptorRoom(int count);

// A descriptor that several holders keep open together (a request being
// answered and the thread that syncs or commits its files): closed once, by
// the last holder to let it go, so that no holder needs a duplicate of it.
class TSharedDescriptor {
 public:
  explicit TSharedDescriptor(int fd) : fd_(fd) {}
  ~TSharedDescriptor();
  TSharedDescriptor(const TSharedDescriptor&) = delete;
  TSharedDescriptor& operator=(const TSharedDescriptor&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};
using TSharedFd = std::shared_ptr<const TSharedDescriptor>;

// Takes `fd` over (closed with the last holder); null for -1.
TSharedFd ShareDescriptor(int fd);

}  // namespace quorlen
