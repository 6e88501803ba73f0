// The main of every test program. The environment is set here rather than by
// CTest so that a test program run by hand behaves as it does under CTest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/support/free_port.h"
#include "tests/support/started_program_reports.h"

namespace quorlen {
// Weak: a test program that links no card-data code has no key to fetch.
void AllowBuiltInKeyWithoutServiceForTesting(bool allow) __attribute__((weak));
}  // namespace quorlen

int main(int argc, char** argv) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QUORLEN_BUILD_DIR", QUORLEN_BUILD_DIR, 0);
  ::setenv("QUORLEN_SOURCE_DIR", QUORLEN_SOURCE_DIR, 0);
  // A key-service port nobody listens on, so that no test ever talks to a key
  // service that happens to run on this machine; tests that want one start
  // their own and point the variable at it. It is held for as long as the
  // tests run: a program of theirs that starts the key service itself starts
  // it on this port, which no other test's program may take meanwhile.
  static const quorlen::testing::ReservedPort keyServicePort;
  ::setenv("QUORLEN_KEY_SERVICE_PORT", std::to_string(keyServicePort.Port()).c_str(), 0);
  // The unit tests' objects work under the built-in key without a service;
  // the tests of the key's absence turn this off, and the programs the
  // end-to-end tests start never have it.
  if (quorlen::AllowBuiltInKeyWithoutServiceForTesting != nullptr) quorlen::AllowBuiltInKeyWithoutServiceForTesting(true);
  ::testing::InitGoogleTest(&argc, argv);
  quorlen::testing::WatchStartedProgramReports();
  return RUN_ALL_TESTS();
}
