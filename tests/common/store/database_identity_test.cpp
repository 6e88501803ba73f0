// Whether the database at its path is still the root's file the process
// opened, before a call that moves money.
#include "common/store/database_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "common/store/qv_database.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

class DatabaseIdentityTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    ForgetDatabaseOpened();
    path_ = TQVDatabase::GetDatabasePath();
    ASSERT_TRUE(ForceDirectories(path_.substr(0, path_.find_last_of('/'))));
    const TQVDatabase opened;  // the installation's, as the server opens it at start
  }
  void TearDown() override {
    ForgetDatabaseOpened();
    testing::TempRootTest::TearDown();
  }
  bool Checked() { return DatabaseIsTheRoots("ProcessTransaction", "Quorlen Server"); }
  std::string path_;
};

// A member of the group may rename another file over the database, or put a
// link there: every call is declined, said once, until the file is back.
TEST_F(DatabaseIdentityTest, AnotherFileAtTheDatabasesPlaceIsRefusedUntilItIsBack) {
  EXPECT_TRUE(Checked());
  const std::string kept = path_ + ".kept";
  const std::string other = path_ + ".other";
  struct Case {
    const char* name;
    std::function<void()> spoil;
    const char* reason;
  } cases[] = {
      {"replaced",
       [&] {
         ASSERT_EQ(std::rename(path_.c_str(), kept.c_str()), 0);
         ASSERT_TRUE(WriteFileAtomic(path_, "not the store's", 0660));
       },
       "another file has taken the place of the one opened"},
      {"deleted", [&] { ASSERT_EQ(std::rename(path_.c_str(), kept.c_str()), 0); }, "it cannot be found"},
      {"a link to it",
       [&] {
         ASSERT_EQ(std::rename(path_.c_str(), kept.c_str()), 0);
         ASSERT_EQ(::symlink(kept.c_str(), path_.c_str()), 0);
       },
       "a link stands at its place"},
      {"writable by others", [&] { ASSERT_EQ(::chmod(path_.c_str(), 0666), 0); }, "others may write it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TraceCapture trace;
    c.spoil();
    EXPECT_FALSE(Checked());
    EXPECT_FALSE(Checked());
    std::size_t said = 0;
    for (const std::string& line : trace.Lines()) {
      if (line.find(kDatabaseReplacedText) == std::string::npos) continue;
      ++said;
      EXPECT_NE(line.find(c.reason), std::string::npos) << line;
      EXPECT_NE(line.find(path_), std::string::npos) << line;
    }
    EXPECT_EQ(said, 1u);
    // Put back as it was: the calls go again.
    if (FileExists(kept)) {
      ::unlink(path_.c_str());
      ASSERT_EQ(std::rename(kept.c_str(), path_.c_str()), 0);
    }
    ASSERT_EQ(::chmod(path_.c_str(), 0660), 0);
    EXPECT_TRUE(Checked());
  }
}

}  // namespace
}  // namespace quorlen
