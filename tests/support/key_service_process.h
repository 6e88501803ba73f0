#pragma once
// The real key service program, started by a test in the test's own system
// root on a free loopback port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/crypto/key_material.h"
#include "common/crypto/qv_encrypt.h"
#include "tests/support/build_dir.h"
#include "tests/support/free_port.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/system_root.h"

extern char** environ;

namespace quorlen::testing {

inline std::string ServiceProgram() { return BuildDir() + "/tools/keyservice/VURazodiru"; }
inline std::string VidereLibrary() { return BuildDir() + "/common/crypto/videre/libVIDere.so"; }

inline std::string DefaultKey() { return TQVEncrypt::UnscrambleHex(DefaultKeyScrambled()); }

// The key service's own folder of the current system root, and its key file.
inline std::string KeyServiceFolder() { return JoinPath(QuorlenRoot(), "keyservice"); }
inline std::string KeyServiceFile() { return JoinPath(KeyServiceFolder(), "keyservice.key"); }

// Leaves `key` in the service's key file of the current system root, as a
// store would have left it, for a service started afterwards (a key the
// service has not seen yet: it takes it as the card data's).
inline bool HoldKey(const std::string& key) {
  (void)::unlink(JoinPath(KeyServiceFolder(), "keyservice.check").c_str());
  return WriteFileAtomic(KeyServiceFile(), TQVEncrypt(DefaultKey()).EncryptString(key) + "\n", 0600);
}

// The real key service, started for one test in the test's own system root.
class KeyServiceProcess {
 public:
  // `port` 0 takes any free port.
  explicit KeyServiceProcess(const std::string& portFile, int port = 0) {
    program_ = ServiceProgram();
    ::unlink(portFile.c_str());
    std::vector<std::string> args = {program_, "--port", std::to_string(port), "--port-file", portFile};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its event log goes to a file of the test root, not to the machine's log,
    // unless the test chose a file itself.
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    if (std::getenv(kEventLogFileVariable) == nullptr) {
      environment.push_back(std::string(kEventLogFileVariable) + "=" +
                            JoinPath(QuorlenRoot(), "keyservice-events.log"));
    }
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, program_.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // A start on a machine whose every core is busy has taken over 10 s.
    const auto deadline = MonotonicNow() + std::chrono::seconds(60);
    while (pid_ > 0 && MonotonicNow() < deadline) {
      std::string text;
      if (ReadWholeFile(portFile, text) && !text.empty() && text.back() == '\n') {
        port_ = std::stoi(text);
        break;
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~KeyServiceProcess() { Stop(); }

  int Port() const { return port_; }
  bool Running() const { return pid_ > 0 && port_ > 0; }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  std::string program_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace quorlen::testing
