#pragma once
// The real programs a benchmark measures, on a system root of its own: the key
// service on a free loopback port (so nothing here meets another service of
// this machine), and QorlnSrv in training mode on the default installation
// that `make run` prepares, its listener on a free port. Audit entries go to a
// file of the root. Both end with their objects. More merchants than the
// default one each get a transaction folder of their own beside the first.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "server/installation/default_installation.h"
#include "tests/support/temp_root.h"

namespace quorlen::bench {

class TBenchKeyService {
 public:
  // Raises std::runtime_error when the service does not come up.
  explicit TBenchKeyService(const testing::TempRoot& root);
  ~TBenchKeyService();
  TBenchKeyService(const TBenchKeyService&) = delete;
  TBenchKeyService& operator=(const TBenchKeyService&) = delete;

 private:
  pid_t pid_ = -1;
};

class TBenchServer {
 public:
  // Raises std::runtime_error, with the server's own words, when it does not start.
  // `beforeStart` runs on the prepared root (key service up) before the server starts.
  explicit TBenchServer(const testing::TempRoot& root, int merchants = 1,
                        const std::function<void()>& beforeStart = {});
  ~TBenchServer();
  TBenchServer(const TBenchServer&) = delete;
  TBenchServer& operator=(const TBenchServer&) = delete;

  int Port() const { return installation_.ipPort; }
  pid_t Pid() const { return pid_; }
  // Merchant i's transaction folder (0 is the default merchant's), as a path of this machine
  // below this server's root.
  std::string MerchantFolder(int i = 0) const;

 private:
  TDefaultInstallation installation_;
  std::vector<std::string> merchantFolders_;
  TBenchKeyService keyService_;
  pid_t pid_ = -1;
};

}  // namespace quorlen::bench
