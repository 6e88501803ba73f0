#include "tests/support/simulated_modem.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/ascii_text.h"
#include "platform/clock.h"
#include "platform/modem_line.h"
#include "platform/process.h"
#include "platform/system_root.h"
#include "tests/support/build_dir.h"

namespace quorlen::testing {

namespace {

constexpr std::chrono::milliseconds kStep{10};


// The escape guard time of the tests' lines and modems, and an answer wait
// that a silent modem does not make long. The modem sees the quiet before
// "+++" only by when it reads, so a modem scheduled late on a busy machine
// reads the bytes before the escape late and the quiet short: the line waits
// five times the modem's guard, leaving room for that lateness.
constexpr const char* kTestLineKeys = "GUARDTIME=250\r\nANSWERWAIT=2000\r\n";
constexpr const char* kTestGuardSeconds = "0.05";

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

}  // namespace

SimulatedModem::SimulatedModem(const std::string& folder, const std::string& scriptJson)
    : record_(JoinPath(folder, "modem-record")), device_(JoinPath(folder, "modem-device")) {
  ForceDirectories(folder);
  // A modem started before in the same folder leaves its link and record behind.
  ::unlink(device_.c_str());
  ::unlink(record_.c_str());
  const std::string script = JoinPath(folder, "modem-script.json");
  if (!WriteFileAtomic(script, scriptJson)) return;
  pid_ = StartPeer("simulated_modem.py", {script, record_, device_});
  const auto deadline = MonotonicNow() + std::chrono::seconds(10);
  while (pid_ > 0 && !ready_ && MonotonicNow() < deadline) {
    ready_ = ::access(device_.c_str(), F_OK) == 0;
    if (!ready_) std::this_thread::sleep_for(kStep);
  }
}

SimulatedModem::~SimulatedModem() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

void SimulatedModem::AddLine(const std::string& lineName, const std::string& keys) const {
  std::string text;
  (void)ReadWholeFile(ModemLinesFile(), text);
  text += "[" + lineName + "]\r\nDEVICE=" + device_ + "\r\n" + kTestLineKeys;
  for (const std::string& line : SplitTextLines(keys)) text += line + "\r\n";
  (void)WriteFileAtomic(ModemLinesFile(), text);
}

pid_t StartPeer(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/python3"};
  if (::access(argv[0].c_str(), X_OK) != 0) argv = {"/usr/bin/env", "python3"};
  argv.push_back(SourceDir() + "/tests/peers/" + program);
  argv.insert(argv.end(), args.begin(), args.end());
  int error = 0;
  return SpawnProcess(argv, "", error);
}

std::vector<ModemEvent> SimulatedModem::Events() const { return ReadPeerRecord(record_); }

std::vector<ModemEvent> ReadPeerRecord(const std::string& path) {
  std::string text;
  (void)ReadWholeFile(path, text);
  std::vector<ModemEvent> events;
  for (const std::string& line : SplitTextLines(text)) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) events.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return events;
}

std::vector<std::string> SimulatedModem::Details(const std::string& kind) const { return PeerDetails(record_, kind); }

std::vector<std::string> PeerDetails(const std::string& path, const std::string& kind) {
  std::vector<std::string> details;
  for (const ModemEvent& e : ReadPeerRecord(path)) {
    if (e.kind == kind) details.push_back(e.detail);
  }
  return details;
}

std::vector<std::string> SimulatedModem::Dials() const { return Details("dial"); }

std::string SimulatedModem::Received() const {
  std::string bytes;
  for (const std::string& hex : Details("received")) bytes += FromHex(hex);
  return bytes;
}

bool SimulatedModem::WaitFor(const ModemEvent& event, std::chrono::milliseconds limit) const {
  const auto deadline = MonotonicNow() + limit;
  for (;;) {
    for (const ModemEvent& e : Events()) {
      if (e == event) return true;
    }
    if (MonotonicNow() >= deadline) return false;
    std::this_thread::sleep_for(kStep);
  }
}

std::string OneCallPerNumber(const std::vector<std::pair<std::string, std::string>>& outcomes) {
  std::string numbers;
  for (const auto& [number, outcome] : outcomes) {
    if (!numbers.empty()) numbers += ", ";
    numbers += "\"" + number + "\": [{\"outcome\": \"" + outcome + "\"}]";
  }
  return std::string("{\"guard\": ") + kTestGuardSeconds + ", \"numbers\": {" + numbers + "}}";
}

}  // namespace quorlen::testing
