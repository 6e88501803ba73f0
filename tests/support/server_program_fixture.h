#pragma once
// A local server program (KdrCom, FennickCom) as the processing server meets
// it: run by its path with arguments, its class ids looked up in the test's
// own registry, its server lock and socket watched, and its idle delay
// shortened through the variable the programs read.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "linkservers/support/server_program.h"
#include "platform/clock.h"
#include "platform/local_server/class_registration.h"
#include "platform/local_server/peer_credentials.h"
#include "platform/local_server/socket_paths.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "tests/support/local_server_end.h"
#include "tests/support/temp_root.h"

namespace quorlen::testing {

class ServerProgramTest : public TempRootTest {
 protected:
  ServerProgramTest(std::string program, std::string serverName, std::vector<std::string> classIds)
      : program_(std::filesystem::canonical(program).string()),
        serverName_(std::move(serverName)),
        classIds_(std::move(classIds)) {}

  void SetUp() override { SetIdleDelay(std::chrono::milliseconds(400)); }
  void TearDown() override {
    ::unsetenv(kIdleDelayVariable);
    EXPECT_TRUE(WaitForServerEnd(std::chrono::seconds(10)));
    TempRootTest::TearDown();
  }

  static void SetIdleDelay(std::chrono::milliseconds delay) {
    ::setenv(kIdleDelayVariable, std::to_string(delay.count()).c_str(), 1);
  }
  const std::string& Program() const { return program_; }
  TCapturedRun Run(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{program_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunCaptured(argv, "", std::chrono::seconds(20));
  }
  // The path registered for each class id, "<none>" for one not registered.
  std::vector<std::string> RegisteredPaths() const {
    std::vector<std::string> paths;
    for (const std::string& classId : classIds_) {
      std::string path;
      paths.push_back(LookUpLocalServerClass(classId, path) ? path : "<none>");
    }
    return paths;
  }
  std::vector<std::string> AllRegistered() const { return std::vector<std::string>(classIds_.size(), program_); }
  std::vector<std::string> NoneRegistered() const { return std::vector<std::string>(classIds_.size(), "<none>"); }

  // The switches, one run each, and the registry after each.
  void ExpectSwitchesRegisterAndUnregister() const {
    struct Case {
      const char* argument;
      bool registered;
    };
    const Case cases[] = {
        {"/regserver", true},   {"-UnregServer", false},
        {"-UnregServer", false},  // nothing left to remove is no failure
        {"-RegServer", true},   {"/UNREGSERVER", false},
    };
    for (const Case& c : cases) {
      const TCapturedRun run = Run({c.argument});
      ASSERT_TRUE(run.started);
      EXPECT_FALSE(run.timedOut) << c.argument;
      EXPECT_EQ(run.exitCode, 0) << c.argument << ": " << run.err;
      EXPECT_EQ(RegisteredPaths(), c.registered ? AllRegistered() : NoneRegistered()) << c.argument;
      EXPECT_FALSE(ServerRunning()) << c.argument;
    }
  }

  // A second copy, started while the first serves, ends at once with 1.
  void ExpectSecondCopyRefused() const {
    const TCapturedRun second = Run({});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("Another " + serverName_ + " server is running"), std::string::npos) << second.err;
  }
  // Releases the last object (`release`) and expects the server to end about
  // the idle delay `delay` after it.
  template <typename Release>
  void ExpectEndAfterLastRelease(Release&& release, std::chrono::milliseconds delay) const {
    ExpectLocalServerEndAfterLastRelease(serverName_, std::forward<Release>(release), delay);
  }

  bool ServerRunning() const { return LocalServerRunning(serverName_); }
  bool WaitForServerEnd(std::chrono::milliseconds limit) const { return WaitForLocalServerEnd(serverName_, limit); }
  // The process at the other end of the server's socket.
  pid_t ServerPid() const {
    const std::string path = LocalServerSocketPath(serverName_);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ucred peer{};
    const bool known = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                       ReadPeerCredentials(fd, peer);
    ::close(fd);
    return known ? peer.pid : -1;
  }

 private:
  std::string program_;
  std::string serverName_;
  std::vector<std::string> classIds_;
};

}  // namespace quorlen::testing
