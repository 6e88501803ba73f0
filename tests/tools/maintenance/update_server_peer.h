#pragma once
// The simulated update web server (tests/peers/update_server.py), started for
// one test over a folder of its own (where the test puts its definition file),
// and the request paths it saw.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/system_root.h"
#include "tests/common/efsnet/efsnet_peer.h"

namespace quorlen::testing {

class UpdateServer {
 public:
  // `folder` (created) holds the served definition file, the script, the port file and the record.
  UpdateServer(const std::string& folder, const std::string& scriptJson = "{}", bool unknownCa = false)
      : folder_(folder), record_(folder + "/update-record.txt") {
    const std::string script = folder + "/update-script.json";
    const std::string portFile = folder + "/update-port";
    ForceDirectories(folder);
    ::unlink(portFile.c_str());
    ::unlink(record_.c_str());
    (void)WriteFileAtomic(script, scriptJson);
    pid_ = StartTlsPeer("update_server.py", unknownCa, portFile,
                        {"--record", record_, "--folder", folder, "--script", script}, port_);
  }
  ~UpdateServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  int Port() const { return port_; }
  std::string Location(const std::string& scheme = "https") const {
    return scheme + "://localhost:" + std::to_string(port_);
  }
  // The definition file the server offers.
  void Offer(const std::string& definitions) const {
    (void)WriteFileAtomic(folder_ + "/QVUpgradeInfo.upd", definitions);
  }
  // Every request path, in order.
  std::vector<std::string> Requests() const {
    std::vector<std::string> seen;
    std::string text;
    if (!ReadWholeFile(record_, text)) return seen;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) seen.push_back(line);
    return seen;
  }

  // The peer's fixed update files and the key that signs them.
  static std::string FixedFile(const std::string& name) { return PeersDir() + "/update/" + name; }

 private:
  std::string folder_;
  std::string record_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace quorlen::testing
