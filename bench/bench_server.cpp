#include "bench/bench_server.h"

#include <cstdlib>
#include <stdexcept>

#include "common/crypto/encryption_key.h"
#include "platform/event_log.h"
#include "platform/system_root.h"
#include "tests/support/real_server.h"

namespace quorlen::bench {

TBenchKeyService::TBenchKeyService(const testing::TempRoot& root) {
  ::setenv(kEventLogFileVariable, root.File("events.log").c_str(), 1);
  ::setenv(KeyServicePortVariable, std::to_string(testing::FreePort()).c_str(), 1);
  const std::string output = root.File("keyservice.out");
  if (!testing::StartKeyServiceProgram(output, pid_)) {
    testing::StopProgram(pid_);
    throw std::runtime_error("the key service did not start: " + root.Read("keyservice.out"));
  }
}

TBenchKeyService::~TBenchKeyService() { testing::StopProgram(pid_); }

TBenchServer::TBenchServer(const testing::TempRoot& root) : keyService_(root) {
  installation_.ipPort = testing::FreePort();
  PrepareDefaultInstallation(installation_);
  if (!testing::StartServerProgram(root.File("Quorlen/QorlnSrv.log"), root.File("server.out"), true, pid_)) {
    testing::StopProgram(pid_);
    throw std::runtime_error("QorlnSrv did not start: " + root.Read("server.out") +
                             root.Read("Quorlen/QorlnSrv.log"));
  }
}

TBenchServer::~TBenchServer() { testing::StopProgram(pid_); }

std::string TBenchServer::MerchantFolder() const { return MapPath(installation_.merchantFolder); }

}  // namespace quorlen::bench
