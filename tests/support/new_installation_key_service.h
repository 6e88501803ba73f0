#pragma once
// A new installation's key service, in this test process: it holds no key, so
// the card-data key is the built-in default one. It answers every request with
// an empty reply on a loopback port of its own, which the key-service client
// (and every program a test starts from here) is pointed at, whatever runs on
// the machine's real service port.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/base/qv_constants.h"
#include "common/crypto/encryption_key.h"

namespace quorlen::testing {

class NewInstallationKeyService {
 public:
  NewInstallationKeyService() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "the test's key service cannot listen";
      return;
    }
    ::setenv(KeyServicePortVariable, std::to_string(ntohs(address.sin_port)).c_str(), 1);
    RearmKeyFetch();
    thread_ = std::thread([this] { Serve(); });
  }
  ~NewInstallationKeyService() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
    ::unsetenv(KeyServicePortVariable);
    RearmKeyFetch();
  }
  NewInstallationKeyService(const NewInstallationKeyService&) = delete;
  NewInstallationKeyService& operator=(const NewInstallationKeyService&) = delete;

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Read up to the request's EOT (or its end), then the empty reply.
      std::string request;
      char buffer[512];
      for (;;) {
        pollfd q{fd, POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0) break;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
        if (request.find(EotText[0]) != std::string::npos) break;
      }
      (void)!::write(fd, EotText, 1);
      ::close(fd);
    }
  }

  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace quorlen::testing
