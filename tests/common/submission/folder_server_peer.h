#pragma once
// The simulated server side of a transaction folder (tests/peers/
// folder_server.py), run for one test: it takes the requests, keeps their
// bytes and answers them as its script says.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/system_root.h"
#include "tests/support/build_dir.h"

namespace quorlen::testing {

class FolderServerPeer {
 public:
  // `work`: a folder of the test for the script, the record and the ready mark.
  FolderServerPeer(const std::string& folder, const std::string& script, const std::string& work)
      : record_(JoinPath(work, "record")), ready_(JoinPath(work, "folder_server.ready")) {
    const std::string scriptFile = JoinPath(work, "folder_server.script");
    if (!WriteFileAtomic(scriptFile, script)) return;
    int error = 0;
    pid_ = SpawnProcess({"/usr/bin/python3", PeerProgram(), folder, scriptFile, "--record", record_, "--ready", ready_},
                        {}, error);
    const auto deadline = MonotonicNow() + std::chrono::seconds(10);
    while (pid_ > 0 && !FileExists(ready_) && MonotonicNow() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~FolderServerPeer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  FolderServerPeer(const FolderServerPeer&) = delete;
  FolderServerPeer& operator=(const FolderServerPeer&) = delete;

  bool Running() const { return pid_ > 0 && FileExists(ready_); }

  // The bytes of every request taken, in arrival order.
  std::vector<std::string> Recorded() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(record_, ignored)) {
      names.push_back(entry.path().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> recorded;
    for (const std::string& name : names) {
      std::string bytes;
      if (ReadWholeFile(name, bytes)) recorded.push_back(bytes);
    }
    return recorded;
  }

  static std::string PeerProgram() {
    return SourceDir() + "/tests/peers/folder_server.py";
  }

 private:
  std::string record_;
  std::string ready_;
  pid_t pid_ = -1;
};

}  // namespace quorlen::testing
