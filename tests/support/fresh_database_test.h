#pragma once
// A root of its own with a fresh transaction database in its History folder,
// and a busy wait of a few milliseconds standing in for the programs' seconds.
#include <chrono>
#include <string>

#include "common/store/qv_database.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen::testing {

class FreshDatabaseTest : public TempRootTest {
 protected:
  static constexpr TQVRetryPolicy kShortWait{4, std::chrono::milliseconds(5)};

  void SetUp() override {
    TempRootTest::SetUp();
    previous_ = TQVDatabase::DefaultRetryPolicy();
    TQVDatabase::SetDefaultRetryPolicy(kShortWait);
    ASSERT_TRUE(ForceDirectories(root_.File("History")));
    path_ = root_.File("History/tran.qdb");
    TQVDatabase(path_).VerifyAndUpgrade();
  }
  void TearDown() override {
    TQVDatabase::SetDefaultRetryPolicy(previous_);
    TempRootTest::TearDown();
  }

  TQVRetryPolicy previous_;
  std::string path_;
};

}  // namespace quorlen::testing
