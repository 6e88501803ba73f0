#pragma once
// The real key service, holding the card-data key "service key", started in the
// current test root and made the one this process asks. Start it before the
// first encryption: libVIDere.so keeps the key of its first call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "common/crypto/encryption_key.h"
#include "platform/system_root.h"
#include "tests/support/key_service_process.h"

namespace quorlen::testing {

inline constexpr const char* kServiceKey = "service key";

class RunningKeyService {
 public:
  RunningKeyService() {
    EXPECT_TRUE(HoldKey(kServiceKey));
    service_ = std::make_unique<KeyServiceProcess>(JoinPath(QuorlenRoot(), "keyservice.port"));
    EXPECT_TRUE(service_->Running());
    ::setenv(KeyServicePortVariable, std::to_string(service_->Port()).c_str(), 1);
  }
  ~RunningKeyService() { ::unsetenv(KeyServicePortVariable); }
  RunningKeyService(const RunningKeyService&) = delete;
  RunningKeyService& operator=(const RunningKeyService&) = delete;

  bool Running() const { return service_->Running(); }

 private:
  std::unique_ptr<KeyServiceProcess> service_;
};

}  // namespace quorlen::testing
