// A fetch of the card-data key that a key service holds without an answer is
// said while it waits, with what it waits for, and its end is said too; a
// service that answers at once makes no notice at all.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/crypto/encryption_key.h"
#include "common/crypto/key_unavailable.h"
#include "common/crypto/qv_encrypt.h"
#include "tests/support/free_port.h"
#include "tests/support/key_service_process.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

// A stand-in service that reads each request and gives the built-in key's
// empty reply only once it is let go (at once when `holds` is false).
class HeldService {
 public:
  explicit HeldService(bool holds) : released_(!holds) {
    listen_ = testing::BindFreeLoopbackPort(false, port_);
    if (listen_ < 0 || ::listen(listen_, 4) != 0) ADD_FAILURE() << "the stand-in cannot listen";
    thread_ = std::thread([this] { Loop(); });
  }
  ~HeldService() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  int Port() const { return port_; }
  void Release() { released_ = true; }

 private:
  void Loop() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request;
      char buffer[512];
      while (request.find("\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      while (!released_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ::send(fd, "\x04", 1, MSG_NOSIGNAL);
      ::close(fd);
    }
  }

  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> released_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class KeyWaitNoticeTest : public testing::TempRootTest {
 public:
  void SetUp() override {
    RearmKeyFetch();
    AllowBuiltInKeyWithoutServiceForTesting(false);
    previous_ = SetKeyWaitNotice([this](const std::string& text) {
      std::lock_guard lock(mutex_);
      notices_.push_back(text);
    });
  }
  void TearDown() override {
    (void)SetKeyWaitNotice(previous_);
    AllowBuiltInKeyWithoutServiceForTesting(true);
    ::unsetenv(KeyServicePortVariable);
    RearmKeyFetch();
    testing::TempRootTest::TearDown();
  }
  std::vector<std::string> Notices() {
    std::lock_guard lock(mutex_);
    return notices_;
  }
  void ClearNotices() {
    std::lock_guard lock(mutex_);
    notices_.clear();
  }

 private:
  TKeyWaitNotice previous_;
  std::mutex mutex_;
  std::vector<std::string> notices_;
};

// Whether a notice came within the limit, asked in short steps.
bool NoticeComes(KeyWaitNoticeTest& test, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (test.Notices().empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return !test.Notices().empty();
}

TEST_F(KeyWaitNoticeTest, AWaitIsSaidWhileItLastsAndItsEndWhenItEnds) {
  const struct {
    const char* what;
    bool holds;  // and so the wait is said, and its end
  } cases[] = {
      {"a service that answers at once", false},
      {"a service that holds the request", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RearmKeyFetch();
    ClearNotices();
    HeldService service(c.holds);
    ::setenv(KeyServicePortVariable, std::to_string(service.Port()).c_str(), 1);
    std::atomic<bool> fetched{false};
    std::string key;
    std::thread fetch([&] {
      key = TQVEncrypt().GetCurrentKey();
      fetched = true;
    });
    if (c.holds) {
      // Said while the service still holds it, not only once it answers.
      EXPECT_TRUE(NoticeComes(*this, std::chrono::seconds(20)));
      EXPECT_FALSE(fetched);
      service.Release();
    }
    fetch.join();
    EXPECT_EQ(key, testing::DefaultKey());
    const std::vector<std::string> said = {KeyWaitText(), ""};
    EXPECT_EQ(Notices(), c.holds ? said : std::vector<std::string>());
  }
  // What is waited for, and for how long at most.
  EXPECT_NE(KeyWaitText().find("key service (127.0.0.1:"), std::string::npos) << KeyWaitText();
  EXPECT_NE(KeyWaitText().find("30 s at most"), std::string::npos) << KeyWaitText();
}

}  // namespace
}  // namespace quorlen
