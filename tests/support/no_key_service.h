#pragma once
// Points the key-service client at a loopback port nobody listens on, so the
// first key fetch fails at once and the built-in default key is the card-data
// key, whatever runs on the machine's real service port.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/crypto/encryption_key.h"

namespace quorlen::testing {

class NoKeyService {
 public:
  NoKeyService() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    ::setenv(KeyServicePortVariable, std::to_string(ntohs(address.sin_port)).c_str(), 1);
    RearmKeyFetch();
  }
  ~NoKeyService() {
    ::unsetenv(KeyServicePortVariable);
    RearmKeyFetch();
  }
  NoKeyService(const NoKeyService&) = delete;
  NoKeyService& operator=(const NoKeyService&) = delete;
};

}  // namespace quorlen::testing
