#pragma once
// A link program's stand-in for the calls of a test: a local server on a
// socket of its own (the frames of the platform's local-server layer: four
// bytes of length, then the bytes) that takes one connection and holds each
// call until the test lets it go, so that a test acts while a call is out.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace quorlen::testing {

// A server on a socket of its own that takes one connection and answers each
// request ("re:" and the request) once the test lets it, or ends there.
class HeldLinkPeer {
 public:
  HeldLinkPeer() {
    char folder[] = "/tmp/quorlen-callwait-XXXXXX";
    folder_ = ::mkdtemp(folder) != nullptr ? folder : "";
    path_ = folder_ + "/peer";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    listening_ = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(listener_, 1) == 0;
    thread_ = std::thread([this] { Serve(); });
  }
  ~HeldLinkPeer() {
    ending_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
  }
  bool Listening() const { return listening_; }
  const std::string& Path() const { return path_; }
  // The next request held is answered (or, with `end`, the connection ends).
  void Release(bool end = false) {
    end_ = end;
    ++released_;
  }
  int Requests() const { return requests_; }

 private:
  static bool ReadAll(int fd, char* data, std::size_t size) {
    for (std::size_t got = 0; got < size;) {
      const ssize_t n = ::read(fd, data + got, size - got);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }
  void Serve() {
    const int peer = ::accept(listener_, nullptr, nullptr);
    if (peer < 0) return;
    for (int answered = 0;; ++answered) {
      unsigned char header[4];
      if (!ReadAll(peer, reinterpret_cast<char*>(header), 4)) break;
      const std::uint32_t size = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                                 (std::uint32_t{header[2]} << 8) | header[3];
      std::string request(size, '\0');
      if (size > 0 && !ReadAll(peer, request.data(), size)) break;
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
    ::close(peer);
  }

  std::string folder_;
  std::string path_;
  int listener_ = -1;
  bool listening_ = false;
  std::atomic<int> released_{0};
  std::atomic<int> requests_{0};
  std::atomic<bool> end_{false};
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

}  // namespace quorlen::testing
