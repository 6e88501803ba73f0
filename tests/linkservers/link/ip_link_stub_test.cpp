// The IP line's binding against a stand-in library (its own program, so that
// no earlier load of the same process hides a missing or another library).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "linkservers/link/winsock_qv.h"
#include "tests/linkservers/link/ip_link_fixture.h"

namespace quorlen {
namespace {

constexpr const char* kConnectResult = "QVTWLIP_STUB_CONNECT";

class IpLinkStubTest : public testing::IpLinkTest {
 protected:
  void SetUp() override {
    testing::IpLinkTest::SetUp();
    // No host is started here, so port 1 only completes the settings of the line.
    IpSettings(testing::VpnLine(1));
  }
  void TearDown() override {
    // The base class destroys the engine first, so the library folder changes back only once that
    // engine is gone.
    testing::IpLinkTest::TearDown();
    SetIpLinkFolderForTesting("");
    ::unsetenv(kConnectResult);
  }
};

TEST_F(IpLinkStubTest, WithoutTheLibraryTheConnectIsAWinsockErrorAndNothingIsSent) {
  // The folder exists but is empty, so there is no library in it to load.
  ASSERT_TRUE(ForceDirectories(root_.File("programs")));
  SetIpLinkFolderForTesting(root_.File("programs"));
  StartEngine();
  const TResult r = Exchange(Request());
  EXPECT_EQ(r.Code, -4012);
  EXPECT_FALSE(r.Sent);
  EXPECT_TRUE(LogHolds("Connection FAILED..."));
  EXPECT_EQ(Exchange(Request()).Code, -4012);
}

TEST_F(IpLinkStubTest, TheLibrarysResultsReachTheCallerAndTheKeepAliveRunsWhileTheLineIsOpen) {
  SetIpLinkFolderForTesting(QVTWLIP_STUB_FOLDER);
  StartEngine();
  ::setenv(kConnectResult, "24", 1);
  EXPECT_EQ(Exchange(Request()).Code, -4004);  // "VPN Connection Timeout"

  ::setenv(kConnectResult, "0", 1);
  const TResult r = Exchange(Request());
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Response, std::string(120, 'S') + testing::kEtx);

  // RTLD_NOLOAD gives a handle only if the library is already loaded, so the counter read below
  // belongs to the copy the engine uses.
  void* stub = ::dlopen(IpLinkLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(stub, nullptr);
  const auto noOps = reinterpret_cast<int (*)()>(::dlsym(stub, "StubNoOpCount"));
  ASSERT_NE(noOps, nullptr);
  // Counted from here, with no further request made, so three more must come from the open line
  // itself.
  const int before = noOps();
  const auto end = MonotonicNow() + std::chrono::seconds(5);
  while (noOps() < before + 3 && MonotonicNow() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(noOps(), before + 3);
  ::dlclose(stub);
}

}  // namespace
}  // namespace quorlen
