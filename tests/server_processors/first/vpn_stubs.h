#pragma once
// Stand-in VPN and ping programs for the tests: tests/peers/vpn_command.py,
// named in the "etc/vpn.ini" of the test's system root. Each command gets a
// script of what its calls print and end with, and a record of the argument
// vectors (and process ids) of the calls it saw.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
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

  // The processes still running the section's stub (its script among their
  // arguments). A stub ended before it could write its record (its
  // interpreter starts slowly on a busy machine) shows only here.
  std::vector<pid_t> Running(const std::string& section) const {
    const std::string script = root_.File("stubs/" + section + ".script");
    std::vector<pid_t> running;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string line = CommandLine(entry.path() / "cmdline");
      std::size_t at = 0;
      while (at < line.size()) {
        const std::size_t end = line.find('\0', at);
        if (line.compare(at, end == std::string::npos ? std::string::npos : end - at, script) == 0) {
          running.push_back(static_cast<pid_t>(std::stol(name)));
          break;
        }
        if (end == std::string::npos) break;
        at = end + 1;
      }
    }
    return running;
  }

  // A call that hung and was ended: the one process `seen` running the
  // section's stub (StubWatch) runs no more, and the record, where the stub
  // got as far as writing it, names that process alone.
  void ExpectHungCallEnded(const std::string& section, const std::vector<pid_t>& seen) const {
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(::kill(seen[0], 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(Running(section).empty());
    const std::vector<StubCall> calls = Calls(section);
    EXPECT_LE(calls.size(), 1u);
    for (const StubCall& call : calls) EXPECT_EQ(call.pid, seen[0]);
  }

 private:
  // A process's arguments, NUL-separated; empty once it has gone.
  static std::string CommandLine(const std::filesystem::path& file) {
    std::string line;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return line;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) line.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return line;
  }

  std::string RecordFile(const std::string& section) const { return root_.File("stubs/" + section + ".record"); }

  const TempRoot& root_;
  std::string ini_;
};

// Notes every process of a section's stub while the watch runs: a stub ended
// at a short limit may never have written its record (its interpreter starts
// slowly on a busy machine), but it ran under its script's name from its start.
class StubWatch {
 public:
  StubWatch(const VpnStubs& stubs, std::string section)
      : thread_([this, &stubs, section = std::move(section)] {
          while (!stop_.load()) {
            for (const pid_t pid : stubs.Running(section)) {
              std::lock_guard<std::mutex> lock(mutex_);
              if (std::find(seen_.begin(), seen_.end(), pid) == seen_.end()) seen_.push_back(pid);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~StubWatch() { Stop(); }
  StubWatch(const StubWatch&) = delete;
  StubWatch& operator=(const StubWatch&) = delete;

  // Ends the watch; the processes seen, in the order they were first seen.
  std::vector<pid_t> Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<pid_t> seen_;
  std::thread thread_;
};

}  // namespace quorlen::testing
