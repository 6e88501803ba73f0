#pragma once
// The real server around a card-data key change over the files it keeps: its
// orderly stop, requests left by an earlier run, and the real
// "QorlnSrv /DECRYPT" of a kept file.
#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <utility>

#include "common/store/card_key_change.h"
#include "tests/support/real_server.h"

namespace quorlen::testing {

class KeyChangeServerTest : public RealServerTest {
 protected:
  static constexpr const char* kKeptFolder = "Quorlen/Transactions/Merchant1/";

  void TearDown() override {
    SetKeyChangeSources({});
    RealServerTest::TearDown();
  }

  void StopServer() {
    EXPECT_EQ(WaitExit(Start({Program(), "/SHUTDOWN"}, root_.File("shutdown.out"))), 0);
    EXPECT_EQ(WaitExit(server_), 0);
    server_ = -1;
  }

  // A request of the merchant's folder written an hour ago, as one the last run left.
  void WriteOld(const std::string& name, const std::string& bytes) {
    const std::string path = std::string(kKeptFolder) + name;
    WriteRequest(path, bytes);
    const timeval hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimes(root_.File(path).c_str(), hourAgo), 0);
  }

  // The real "QorlnSrv /DECRYPT" of a file: its exit and what it printed.
  // What it showed is in clear: it goes once read.
  std::pair<int, std::string> Decrypt(const std::string& path) {
    const int code = WaitExit(Start({Program(), "/DECRYPT", path}, root_.File("decrypt.out"), root_.File("decrypt.err")));
    std::pair<int, std::string> shown{code, root_.Read("decrypt.out") + root_.Read("decrypt.err")};
    for (const char* file : {"decrypt.out", "decrypt.err"}) (void)::unlink(root_.File(file).c_str());
    return shown;
  }
};

}  // namespace quorlen::testing
