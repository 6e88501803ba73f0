#pragma once
// The simulated modem (tests/peers/simulated_modem.py) for one test: started
// with its script, its device path published in the test's folder and
// entered into <root>/etc/modems.ini, and what it recorded read back.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace quorlen::testing {

struct ModemEvent {
  std::string kind;    // "dial", "command", "answer", "hangup", "received", ...
  std::string detail;  // the number, the command, "local", the bytes in hexadecimal, ...
  bool operator==(const ModemEvent&) const = default;
};

class SimulatedModem {
 public:
  // `folder` (created) holds the script, the record and the device link.
  // `scriptJson`: the modem's script (see the peer's description).
  SimulatedModem(const std::string& folder, const std::string& scriptJson);
  ~SimulatedModem();
  SimulatedModem(const SimulatedModem&) = delete;
  SimulatedModem& operator=(const SimulatedModem&) = delete;

  bool Running() const { return ready_; }
  // The published device path.
  const std::string& Device() const { return device_; }

  // Writes the line into <root>/etc/modems.ini: its DEVICE, then `keys`
  // ("KEY=value" lines, CR LF after each).
  void AddLine(const std::string& lineName, const std::string& keys = "") const;

  std::vector<ModemEvent> Events() const;
  std::vector<std::string> Dials() const;
  // The details of the events of a kind, in order.
  std::vector<std::string> Details(const std::string& kind) const;
  // The bytes the modem's calls received, all calls together.
  std::string Received() const;
  // Waits (polling in short steps) until the event has been recorded.
  bool WaitFor(const ModemEvent& event, std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

 private:
  std::string record_;
  std::string device_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// A peer of tests/peers/ (`program` such as "tarnwell_host.py") started with
// `args` under python3; -1 when it could not be started.
pid_t StartPeer(const std::string& program, const std::vector<std::string>& args);
// A peer's record: one event a line, its kind and detail separated by a TAB.
std::vector<ModemEvent> ReadPeerRecord(const std::string& path);
// The details of the record's events of a kind, in order.
std::vector<std::string> PeerDetails(const std::string& path, const std::string& kind);

// A script in which each listed number gets one call of the given outcome
// ("connect", "busy", ...), with the escape guard time of the tests.
std::string OneCallPerNumber(const std::vector<std::pair<std::string, std::string>>& outcomes);

}  // namespace quorlen::testing
