#pragma once
// A link program's stand-in for the calls of a test: a local server on a
// socket of its own (the frames of the platform's local-server layer: four
// bytes of length, then the bytes) that takes one connection and holds each
// call until the test lets it go, so that a test acts while a call is out.
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "tests/support/one_connection_peer.h"

namespace quorlen::testing {

// Answers each request ("re:" and the request) once the test lets it, or
// ends there.
class HeldLinkPeer {
 public:
  HeldLinkPeer() = default;
  ~HeldLinkPeer() { ending_ = true; }
  bool Listening() const { return peer_.Listening(); }
  const std::string& Path() const { return peer_.Path(); }
  // The next request held is answered (or, with `end`, the connection ends).
  void Release(bool end = false) {
    end_ = end;
    ++released_;
  }
  int Requests() const { return requests_; }

 private:
  void Serve(int peer) {
    for (int answered = 0;; ++answered) {
      unsigned char header[4];
      if (!ReadWhole(peer, reinterpret_cast<char*>(header), 4)) break;
      const std::uint32_t size = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                                 (std::uint32_t{header[2]} << 8) | header[3];
      std::string request(size, '\0');
      if (size > 0 && !ReadWhole(peer, request.data(), size)) break;
      ++requests_;
      while (released_ <= answered && !ending_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (ending_ || end_) break;
      const std::string reply = "re:" + request;
      const std::uint32_t length = static_cast<std::uint32_t>(reply.size());
      const char frame[4] = {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                             static_cast<char>(length >> 8), static_cast<char>(length)};
      if (::send(peer, frame, 4, MSG_NOSIGNAL) != 4 ||
          ::send(peer, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) {
        break;
      }
    }
  }

  std::atomic<int> released_{0};
  std::atomic<int> requests_{0};
  std::atomic<bool> end_{false};
  std::atomic<bool> ending_{false};
  // Last: it ends (and its thread with it) before the flags its thread reads.
  OneConnectionPeer peer_{[this](int peer) { Serve(peer); }};
};

}  // namespace quorlen::testing
