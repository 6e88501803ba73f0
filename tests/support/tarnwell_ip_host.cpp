/*
 * Runs the scripted host peer as a child process, learns its port from a file the child writes,
 * and reads its events back from its record. The port stays 0 when the child does not come up in
 * time.
 */
#include "tests/support/tarnwell_ip_host.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/clock.h"
#include "platform/system_root.h"
#include "tests/support/simulated_modem.h"

namespace quorlen::testing {

namespace {
constexpr std::chrono::milliseconds kStep{10};
}

TarnwellIpHost::TarnwellIpHost(const std::string& folder, const std::string& scriptJson)
    : record_(JoinPath(folder, "host-record")) {
  ForceDirectories(folder);
  const std::string script = JoinPath(folder, "host-script.json");
  // Removed below before the start, or the wait would take the port an earlier host left here.
  const std::string portFile = JoinPath(folder, "host-port");
  ::unlink(record_.c_str());
  ::unlink(portFile.c_str());
  if (!WriteFileAtomic(script, scriptJson)) return;
  pid_ = StartPeer("tarnwell_host.py", {script, record_, portFile});
  const auto deadline = MonotonicNow() + std::chrono::seconds(10);
  while (pid_ > 0 && port_ == 0 && MonotonicNow() < deadline) {
    std::string text;
    if (ReadWholeFile(portFile, text)) port_ = std::atoi(text.c_str());
    if (port_ == 0) std::this_thread::sleep_for(kStep);
  }
}

TarnwellIpHost::~TarnwellIpHost() {
  // With no child pid_ is -1, which kill would take as every process it may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

std::vector<std::string> TarnwellIpHost::Details(const std::string& kind) const { return PeerDetails(record_, kind); }

// Gives the count found, not whether n was reached: one event at the limit with n = 2 returns 1.
std::size_t TarnwellIpHost::CountWhenAt(const std::string& kind, std::size_t n,
                                        std::chrono::milliseconds limit) const {
  const auto end = MonotonicNow() + limit;
  while (Details(kind).size() < n && MonotonicNow() < end) std::this_thread::sleep_for(kStep);
  return Details(kind).size();
}

}  // namespace quorlen::testing
