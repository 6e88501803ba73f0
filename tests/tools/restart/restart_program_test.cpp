// The restart program as it runs: a copy of it beside a fake QorlnSrv that
// records its starts, the server's lock and a local server's socket and lock
// held by the test, and its event-log entries read back from the file sink.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/system/system_helpers.h"
#include "platform/event_log.h"
#include "platform/local_server/socket_paths.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "platform/system_root.h"
#include "tests/support/audit_capture.h"
#include "tests/support/build_dir.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

class RestartProgramTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    const std::string folder = root_.File("bin");
    ASSERT_TRUE(ForceDirectories(folder));
    program_ = folder + "/RivuvirUR";
    std::filesystem::copy_file(testing::BuildDir() + "/tools/restart/RivuvirUR", program_);
    root_.Write("bin/QorlnSrv", "#!/bin/sh\necho \"$QUORLEN_ROOT $*\" >> \"$QUORLEN_ROOT/starts.log\"\n");
    ASSERT_EQ(::chmod(root_.File("bin/QorlnSrv").c_str(), 0755), 0);
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    TempRootTest::TearDown();
  }

  void Run(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{program_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int error = 0;
    pid_ = SpawnProcess(argv, {}, error);
    ASSERT_GT(pid_, 0);
  }
  // The exit code once the program has ended; -1 while it runs.
  int Exit(std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      }
      std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
  }
  // Whether the test becomes true within 10 s, asked in short steps.
  static bool Soon(const std::function<bool()>& test) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!test()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  std::string Starts() const { return FileExists(root_.File("starts.log")) ? root_.Read("starts.log") : ""; }
  std::vector<TEventLogEntry> Entries() const {
    std::vector<TEventLogEntry> entries;
    for (const TEventLogEntry& entry : audit_.Entries()) {
      if (entry.source == "RivuvirUR") entries.push_back(entry);
    }
    return entries;
  }
  // Until the program has said that it waits.
  void ExpectWaiting() {
    ASSERT_TRUE(Soon([&] { return !Entries().empty(); }));
    // A few of its steps later it still waits and has started nothing.
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(100ms);
      EXPECT_EQ(Exit(0ms), -1);
      EXPECT_EQ(Starts(), "");
    }
  }
  // A local server's socket, as it leaves it while it runs.
  void MakeSocket(const std::string& server) const {
    ASSERT_TRUE(EnsurePrivateLocalServerFolder());
    ASSERT_TRUE(WriteFileAtomic(LocalServerSocketPath(server), "", 0600));
  }

  testing::AuditCapture audit_;
  std::string program_;
  pid_t pid_ = -1;
};

TEST_F(RestartProgramTest, StartsTheServerWithItsSwitchesOnlyOnceTheServerAndItsLocalServersHaveEnded) {
  TNamedLock server(kServerLockName);
  ASSERT_TRUE(server.Acquire());
  MakeSocket("KdrCom");
  TNamedLock kdrCom(LocalServerLockName("KdrCom"));
  ASSERT_TRUE(kdrCom.Acquire());
  // A socket whose server died keeps no key and is not waited for.
  MakeSocket("FennickCom");

  Run({"/T", "/S"});
  ExpectWaiting();
  server.Release();
  ExpectWaiting();
  kdrCom.Release();
  ::unlink(LocalServerSocketPath("KdrCom").c_str());
  EXPECT_EQ(Exit(), 0);
  // The server runs on its own once the program has ended.
  EXPECT_TRUE(Soon([&] { return !Starts().empty(); }));
  EXPECT_EQ(Starts(), QuorlenRoot() + " /T /S\n");
  const std::vector<TEventLogEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_NE(entries[0].strings.back().find("Waiting for the Quorlen Server"), std::string::npos);
  EXPECT_EQ(entries[1].strings.back(), "The Quorlen Server has ended");
  EXPECT_EQ(entries[2].strings.back(), "Started " + root_.File("bin/QorlnSrv") + " /T /S");
  for (const TEventLogEntry& entry : entries) EXPECT_EQ(entry.type, TEventType::Information);
}

TEST_F(RestartProgramTest, GivesUpAfterItsLimitWithAnEventLogEntry) {
  MakeSocket("KdrCom");
  TNamedLock kdrCom(LocalServerLockName("KdrCom"));
  ASSERT_TRUE(kdrCom.Acquire());
  Run({"--limit-ms=300", "/T"});
  EXPECT_EQ(Exit(), 1);
  EXPECT_EQ(Starts(), "");
  ASSERT_FALSE(Entries().empty());
  const TEventLogEntry last = Entries().back();
  EXPECT_EQ(last.type, TEventType::Error);
  EXPECT_EQ(last.strings.back(),
            "Gave up after 300 ms: still running: kdrcom.  The Quorlen Server was not restarted.");
}

TEST_F(RestartProgramTest, AMissingServerOrAWrongLimitIsReported) {
  ::unlink(root_.File("bin/QorlnSrv").c_str());
  Run({"/T"});
  EXPECT_EQ(Exit(), 1);
  ASSERT_FALSE(Entries().empty());
  EXPECT_EQ(Entries().back().type, TEventType::Error);
  EXPECT_EQ(Entries().back().strings.back().rfind("Unable to start " + root_.File("bin/QorlnSrv"), 0), 0u);

  for (const char* limit : {"--limit-ms=", "--limit-ms=-1", "--limit-ms=5s"}) {
    Run({limit});
    EXPECT_EQ(Exit(), 2) << limit;
  }
}

}  // namespace
}  // namespace quorlen
