/*
 * One thread takes connections in turn, reads each up to a CRLF, records what came, sends the
 * reply and closes. The socket listens before that thread starts, so a client may connect once the
 * constructor returns. The test's thread reads the results meanwhile, hence the atomics and the
 * mutex.
 */
#pragma once
// A stand-in key service that answers every request with one fixed reply
// (a refused store: the echo is wrong), on a free loopback port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace quorlen::testing {

class FixedReplyPeer {
 public:
  // `ended` false: the reply goes without its EOT (cut short).
  explicit FixedReplyPeer(std::string reply, bool ended = true) : reply_(std::move(reply)), ended_(ended) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_, 16);
    // The bind asked for port 0, so the number the system chose is read back here.
    socklen_t length = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Loop(); });
  }
  ~FixedReplyPeer() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  int Port() const { return port_; }
  int Connections() const { return connections_; }
  std::string LastRequest() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastRequest_;
  }

 private:
  void Loop() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      // With nobody connecting, the 20 ms timeout brings the loop back to stop_, which the
      // destructor's join relies on.
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      ++connections_;
      std::string request;
      char buffer[512];
      while (request.find("\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A client that closes before its CRLF is still recorded, with what it sent, and still
        // answered.
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      {
        // Stored before the reply goes out, so a client holding its reply finds its own request in
        // LastRequest().
        std::lock_guard<std::mutex> lock(mutex_);
        lastRequest_ = request;
      }
      const std::string reply = reply_ + (ended_ ? "\x04" : "");
      ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(fd);
    }
  }

  std::string reply_;
  bool ended_ = true;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::string lastRequest_;
  std::thread thread_;
};

}  // namespace quorlen::testing
