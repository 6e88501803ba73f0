#pragma once
// A local server's stand-in on a socket of its own, in a private temporary
// folder: it takes one connection and hands it to `serve` on a thread of its
// own, which closes it when `serve` returns.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace quorlen::testing {

class OneConnectionPeer {
 public:
  explicit OneConnectionPeer(std::function<void(int)> serve) {
    char folder[] = "/tmp/quorlen-peer-XXXXXX";
    folder_ = ::mkdtemp(folder) != nullptr ? folder : "";
    path_ = folder_ + "/peer";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    listening_ = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(listener_, 1) == 0;
    thread_ = std::thread([this, serve = std::move(serve)] {
      const int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      serve(peer);
      ::close(peer);
    });
  }
  ~OneConnectionPeer() {
    // A peer still waiting for its connection gets none.
    ::shutdown(listener_, SHUT_RDWR);
    Join();
    ::close(listener_);
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
  }
  OneConnectionPeer(const OneConnectionPeer&) = delete;
  OneConnectionPeer& operator=(const OneConnectionPeer&) = delete;

  bool Listening() const { return listening_; }
  const std::string& Path() const { return path_; }
  // Until the peer has closed its end of the connection.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::string folder_;
  std::string path_;
  int listener_ = -1;
  bool listening_ = false;
  std::thread thread_;
};

// Reads `size` bytes of `fd`; false when the connection ends first.
inline bool ReadWhole(int fd, char* data, std::size_t size) {
  for (std::size_t got = 0; got < size;) {
    const ssize_t n = ::read(fd, data + got, size - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace quorlen::testing
