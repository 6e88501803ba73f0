// The main of every test program. The environment is set here rather than by
// CTest so that a test program run by hand behaves as it does under CTest.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// A loopback port nobody listens on, so that no test ever talks to a key
// service that happens to run on this machine; tests that want one start
// their own and point the variable at it.
std::string UnusedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 1;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return std::to_string(port);
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QUORLEN_BUILD_DIR", QUORLEN_BUILD_DIR, 0);
  ::setenv("QUORLEN_KEY_SERVICE_PORT", UnusedLoopbackPort().c_str(), 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
