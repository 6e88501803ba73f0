#pragma once
// The first processor's host on its IP side (tests/peers/tarnwell_host.py run
// as a program): a loopback port of its own, a script of its answers and
// faults, and what it recorded of the connections and messages.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace quorlen::testing {

class TarnwellIpHost {
 public:
  // `folder` (created) holds the script, the port file and the record.
  TarnwellIpHost(const std::string& folder, const std::string& scriptJson);
  ~TarnwellIpHost();
  TarnwellIpHost(const TarnwellIpHost&) = delete;
  TarnwellIpHost& operator=(const TarnwellIpHost&) = delete;

  int Port() const { return port_; }
  // The details of the recorded events of a kind ("connect", "message", "closed", ...).
  std::vector<std::string> Details(const std::string& kind) const;
  // The count of events of a kind once it has reached `n` (polled for a while).
  std::size_t CountWhenAt(const std::string& kind, std::size_t n,
                          std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

 private:
  std::string record_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace quorlen::testing
