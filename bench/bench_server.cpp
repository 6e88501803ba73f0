#include "bench/bench_server.h"

#include <cstdlib>
#include <stdexcept>

#include <fmt/format.h>

#include "common/crypto/encryption_key.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/event_log.h"
#include "platform/system_root.h"
#include "server/loop/listener_port_file.h"
#include "tests/support/real_server.h"

namespace quorlen::bench {

TBenchKeyService::TBenchKeyService(const testing::TempRoot& root) {
  ::setenv(kEventLogFileVariable, root.File("events.log").c_str(), 1);
  const std::string output = root.File("keyservice.out");
  if (!testing::StartKeyServiceProgram(output, pid_)) {
    testing::StopProgram(pid_);
    throw std::runtime_error("the key service did not start: " + root.Read("keyservice.out"));
  }
}

TBenchKeyService::~TBenchKeyService() { testing::StopProgram(pid_); }

namespace {

std::string MerchantFolderName(const TDefaultInstallation& installation, int i) {
  return i == 0 ? installation.merchantFolder : installation.transactionDir + "\\Merchant" + std::to_string(i + 1);
}

// Merchants 2..count after the default one, each with a folder of its own.
void AddMerchants(const TDefaultInstallation& installation, int count) {
  if (count <= 1) return;
  TVSKKDRini merchants;
  for (int i = 1; i < count; ++i) {
    const std::string folder = MerchantFolderName(installation, i);
    ForceDirectories(MapPath(folder));
    if (!merchants.AddMerchant(fmt::format("{:012}", i + 1), installation.bankId, folder, "R")) {
      throw std::runtime_error(fmt::format("merchant {} of {} cannot be added", i + 1, count));
    }
  }
  merchants.Save();
}

}  // namespace

TBenchServer::TBenchServer(const testing::TempRoot& root, int merchants, const std::function<void()>& beforeStart)
    : keyService_(root) {
  // The listener takes a free port itself and tells it: one chosen here could
  // go to another program (a test's, beside a benchmark the suite runs) first.
  installation_.ipPort = 0;
  const std::string portFile = root.File("server.port");
  ::setenv(kListenerPortFileVariable, portFile.c_str(), 1);
  PrepareDefaultInstallation(installation_);
  AddMerchants(installation_, merchants);
  // Mapped now, below this server's root, whichever root is in force later.
  for (int i = 0; i < merchants; ++i) merchantFolders_.push_back(MapPath(MerchantFolderName(installation_, i)));
  if (beforeStart) beforeStart();
  if (!testing::StartServerProgram(root.File("Quorlen/QorlnSrv.log"), root.File("server.out"), true, pid_) ||
      (installation_.ipPort = testing::ToldPort(portFile, pid_)) == 0) {
    testing::StopProgram(pid_);
    throw std::runtime_error("QorlnSrv did not start: " + root.Read("server.out") +
                             root.Read("Quorlen/QorlnSrv.log"));
  }
}

TBenchServer::~TBenchServer() { testing::StopProgram(pid_); }

std::string TBenchServer::MerchantFolder(int i) const { return merchantFolders_.at(static_cast<std::size_t>(i)); }

}  // namespace quorlen::bench
