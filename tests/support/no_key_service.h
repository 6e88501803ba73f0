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
#include "tests/support/free_port.h"

namespace quorlen::testing {

class NoKeyService {
 public:
  NoKeyService() {
    ::setenv(KeyServicePortVariable, std::to_string(testing::FreePort()).c_str(), 1);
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
