#pragma once
// The simulated query interface of the gift-card processor
// (tests/peers/gift_web_host.py), started for one test with a script of its
// answers, and the queries it saw with the problems it found in each.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/system_root.h"
#include "tests/common/efsnet/efsnet_peer.h"

namespace quorlen::testing {

struct SeenQuery {
  std::string query;     // as sent
  std::string problems;  // empty when the query was sound
};

class GiftWebHost {
 public:
  GiftWebHost(const std::string& folder, const std::string& scriptJson = "{}", bool unknownCa = false)
      : record_(folder + "/gift-web-record.txt") {
    const std::string script = folder + "/gift-web-script.json";
    const std::string portFile = folder + "/gift-web-port";
    ForceDirectories(folder);
    ::unlink(portFile.c_str());
    ::unlink(record_.c_str());
    (void)WriteFileAtomic(script, scriptJson);
    pid_ = StartTlsPeer("gift_web_host.py", unknownCa, portFile, {"--record", record_, "--script", script}, port_);
  }
  ~GiftWebHost() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  GiftWebHost(const GiftWebHost&) = delete;
  GiftWebHost& operator=(const GiftWebHost&) = delete;

  int Port() const { return port_; }
  std::string Url() const { return "https://localhost:" + std::to_string(port_) + "/fz/trx"; }

  std::vector<SeenQuery> Queries() const {
    std::vector<SeenQuery> seen;
    std::string text;
    if (!ReadWholeFile(record_, text)) return seen;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      const auto tab = line.find('\t');
      seen.push_back({line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)});
    }
    return seen;
  }

 private:
  std::string record_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace quorlen::testing
