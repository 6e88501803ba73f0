#pragma once
// Stand-in VPN and ping programs for the tests: tests/peers/vpn_command.py,
// named in the "etc/vpn.ini" of the test's system root. Each command gets a
// script of what its calls print and end with, and a record of the argument
// vectors (and process ids) of the calls it saw.
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/build_dir.h"
#include "tests/support/temp_root.h"

namespace quorlen::testing {

// One call: its lines on standard output (and error), its exit code, and
// whether it then waits until it is killed.
struct StubRun {
  StubRun(std::vector<std::string> outLines, int exitCode, bool hangs = false, std::vector<std::string> errLines = {})
      : out(std::move(outLines)), exit(exitCode), hang(hangs), err(std::move(errLines)) {}
  std::vector<std::string> out;
  int exit = 0;
  bool hang = false;
  std::vector<std::string> err;
};

struct StubCall {
  pid_t pid = 0;
  std::vector<std::string> arguments;
};

inline std::string VpnCommandStub() {
  return SourceDir() + "/tests/peers/vpn_command.py";
}

class VpnStubs {
 public:
  explicit VpnStubs(const TempRoot& root) : root_(root) {}

  // A section of the file whose program is the stub; `arguments` come after
  // the script's path (ARG2, ARG3 ...). `extra` lines go into the section as
  // they stand.
  void Set(const std::string& section, const std::vector<std::string>& arguments, const std::vector<StubRun>& runs,
           const std::vector<std::string>& extra = {}) {
    std::string script = "record " + RecordFile(section) + "\n";
    for (const StubRun& run : runs) {
      script += "run\nexit " + std::to_string(run.exit) + "\n";
      for (const std::string& line : run.out) script += "out " + line + "\n";
      for (const std::string& line : run.err) script += "err " + line + "\n";
      if (run.hang) script += "hang\n";
    }
    const std::string scriptFile = "stubs/" + section + ".script";
    root_.Write(scriptFile, script);
    ini_ += "[" + section + "]\r\nPROGRAM=" + VpnCommandStub() + "\r\nARG1=" + root_.File(scriptFile) + "\r\n";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      ini_ += "ARG" + std::to_string(i + 2) + "=" + arguments[i] + "\r\n";
    }
    for (const std::string& line : extra) ini_ += line + "\r\n";
  }
  // Starts the file afresh (scripts and records stay).
  void Clear() { ini_.clear(); }
  // Lines of the file as they stand.
  void AddText(const std::string& text) { ini_ += text; }

  // Writes "etc/vpn.ini" with the given mode.
  void Write(mode_t mode = 0600) const {
    root_.Write("etc/vpn.ini", ini_);
    ::chmod(root_.File("etc/vpn.ini").c_str(), mode);
  }

  std::vector<StubCall> Calls(const std::string& section) const {
    std::vector<StubCall> calls;
    const std::string text = root_.Read("stubs/" + section + ".record");
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t end = text.find('\n', pos);
      const std::string line = text.substr(pos, end - pos);
      pos = end == std::string::npos ? text.size() : end + 1;
      StubCall call;
      std::size_t field = 0;
      for (bool first = true;; first = false) {
        const std::size_t next = line.find('\x1f', field);
        const std::string value = line.substr(field, next - field);
        if (first) {
          call.pid = static_cast<pid_t>(std::stol(value));
        } else {
          call.arguments.push_back(value);
        }
        if (next == std::string::npos) break;
        field = next + 1;
      }
      calls.push_back(call);
    }
    return calls;
  }

 private:
  std::string RecordFile(const std::string& section) const { return root_.File("stubs/" + section + ".record"); }

  const TempRoot& root_;
  std::string ini_;
};

}  // namespace quorlen::testing
