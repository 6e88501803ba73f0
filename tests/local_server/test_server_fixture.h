#pragma once
// Each test gets its own system root with the test server's classes
// registered, and a short idle delay for the servers it starts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/local_server/class_registration.h"
#include "platform/local_server/socket_paths.h"
#include "tests/support/local_server_end.h"
#include "tests/support/temp_root.h"

namespace quorlen::testing {

inline constexpr const char* kTestServerName = "QuorlenTest";

class TestServerFixture : public TempRootTest {
 protected:
  void SetUp() override {
    SetIdleDelay(std::chrono::milliseconds(400));
    for (const char* classId : {"QuorlenTest.Retail", "QuorlenTest.StoreValue", "QuorlenTest.General",
                                "QuorlenTest.PidGeneral", "QuorlenTest.FzGeneral"}) {
      ASSERT_TRUE(RegisterLocalServerClass(classId, QUORLEN_TEST_SERVER_PATH));
    }
  }

  // For servers started from now on.
  static void SetIdleDelay(std::chrono::milliseconds delay) {
    ::setenv("QUORLEN_TEST_IDLE_MS", std::to_string(delay.count()).c_str(), 1);
  }

  static bool ServerRunning() { return LocalServerRunning(kTestServerName); }
  static bool WaitForServerEnd(std::chrono::milliseconds limit) { return WaitForLocalServerEnd(kTestServerName, limit); }
};

}  // namespace quorlen::testing
