// The main of every test program. The environment is set here rather than by
// CTest so that a test program run by hand behaves as it does under CTest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/support/free_port.h"

int main(int argc, char** argv) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QUORLEN_BUILD_DIR", QUORLEN_BUILD_DIR, 0);
  ::setenv("QUORLEN_SOURCE_DIR", QUORLEN_SOURCE_DIR, 0);
  // A key-service port nobody listens on, so that no test ever talks to a key
  // service that happens to run on this machine; tests that want one start
  // their own and point the variable at it.
  ::setenv("QUORLEN_KEY_SERVICE_PORT", std::to_string(quorlen::testing::FreePort()).c_str(), 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
