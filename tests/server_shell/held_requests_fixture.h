#pragma once
// Requests a stopped server left held in a transaction folder, for the tests
// of what the next start makes of them: a root with its database, the clock
// fixed (the set-aside folder is named by it), and hold files written as the
// server writes them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/store/qv_database.h"
#include "platform/system_root.h"
#include "server/intake/held_request_cipher.h"
#include "server/intake/request_file.h"
#include "tests/support/temp_root.h"

namespace quorlen::testing {

class HeldRequestsTest : public TempRootTest {
 protected:
  static constexpr const char* kFolder = "Tran/M1/";
  // Where the start sets aside what it does not answer, at the fixed clock.
  static constexpr const char* kSetAside = "Quorlen/History/Left at start-up 2026-12-13 09-08-07/";

  void SetUp() override {
    TempRootTest::SetUp();
    FixClock(2026, 12, 13, 9, 8, 7);
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/History")));
    TQVDatabase().VerifyAndUpgrade();
  }

  // A held request as the server leaves it: the request encrypted, and the
  // answers given so far when `journal` is given (none: no journal).
  void Hold(const std::string& hold, const std::string& request, const char* journal = nullptr) {
    std::string kept;
    ASSERT_TRUE(KeptRequestContent(request, kept));
    root_.Write(kFolder + hold, kept);
    if (journal != nullptr) root_.Write(kFolder + hold.substr(0, hold.find('.')) + ".qvh", journal);
  }

  // The request line of line `index` of the hold, as its calls carry it.
  std::string Line(const std::string& hold, int index) const {
    struct stat st;
    EXPECT_EQ(::lstat(root_.File(kFolder + hold).c_str(), &st), 0) << hold;
    return HeldLineKey(HeldFileKey(st), index);
  }

  bool SetAside(const std::string& name) const { return FileExists(root_.File(kSetAside + name)); }
};

}  // namespace quorlen::testing
