/*
 * Checks the text that lands in kdrcom_errors.log, both when written directly through CErrorLog
 * and when RunGuarded turns an exception into a line. The fixture fixes the local time, so whole
 * lines can be compared, stamp included. RunGuarded answers false after an exception and true
 * otherwise, and the log must stay absent when nothing went wrong. A log that cannot be opened
 * must not disturb the caller.
 */
#include "KDRCom/storage/error_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

#include "common/base/qv_exception.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class ErrorLogTest : public testing::TempRootTest {
 protected:
  // Single-digit parts and a two-digit millisecond make missing zero padding show: the stamp has
  // to read 12/08/2006 09:05:07.042.
  void SetUp() override {
    ASSERT_TRUE(ForceDirectories(root_.File("TWL")));
    LocalDateTime t;
    t.year = 2006;
    t.month = 12;
    t.day = 8;
    t.hour = 9;
    t.minute = 5;
    t.second = 7;
    t.millisecond = 42;
    SetFixedLocalTimeForTesting(t);
  }
  std::string Log() const { return root_.Read("TWL/kdrcom_errors.log"); }
};

TEST_F(ErrorLogTest, LinesAreStampedAppendedAndTheGroups) {
  CErrorLog().Write("first");
  CErrorLog().Write("second");
  EXPECT_EQ(Log(), "12/08/2006 09:05:07.042  first\r\n12/08/2006 09:05:07.042  second\r\n");
  struct stat st;
  ASSERT_EQ(::stat(root_.File("TWL/kdrcom_errors.log").c_str(), &st), 0);
  // Mode 0660 lets the owner and the group read and append, and nobody else.
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST_F(ErrorLogTest, GuardedOperationsWriteOneOfTheTwoForms) {
  struct Case {
    std::function<void()> body;
    std::string line;
  };
  // 258 characters, of which the log keeps the first 255, so the word at the end must not appear.
  const std::string longMessage = std::string(255, 'm') + "cut";
  const Case cases[] = {
      {[] { throw EQuorlenError("no such table: QVTRANID"); },
       "Error in CDatabase::AddRecordData: no such table: QVTRANID"},
      {[] { throw EQuorlenError(""); }, "Error in CDatabase::AddRecordData: "},
      {[&] { throw EQuorlenError(longMessage); },
       "Error in CDatabase::AddRecordData: " + std::string(255, 'm')},
      {[] { throw std::runtime_error("not the system's"); }, "General error in CDatabase::AddRecordData"},
      {[] { throw 7; }, "General error in CDatabase::AddRecordData"},
  };
  // Only EQuorlenError has its message logged, even when that is empty. Other exceptions,
  // including a thrown int, give the general form without their text. The log is removed before
  // each case because lines are appended.
  for (const Case& c : cases) {
    ::unlink(root_.File("TWL/kdrcom_errors.log").c_str());
    EXPECT_FALSE(RunGuarded("CDatabase::AddRecordData", c.body));
    EXPECT_EQ(Log(), "12/08/2006 09:05:07.042  " + c.line + "\r\n");
  }
  ::unlink(root_.File("TWL/kdrcom_errors.log").c_str());
  // A body that ends normally creates no log file at all.
  EXPECT_TRUE(RunGuarded("CFiles::OpenFile", [] {}));
  EXPECT_FALSE(FileExists(root_.File("TWL/kdrcom_errors.log")));
}

TEST_F(ErrorLogTest, LineIsLostSilentlyWhenTheFileCannotBeOpened) {
  // Without its folder the log cannot be created. Write must still return, and RunGuarded must
  // still report the failure by its false.
  ASSERT_EQ(::rmdir(root_.File("TWL").c_str()), 0);
  CErrorLog().Write("lost");
  EXPECT_FALSE(RunGuarded("CIniFile::GetBankId", [] { throw EQuorlenError("lost too"); }));
  EXPECT_FALSE(FileExists(root_.File("TWL/kdrcom_errors.log")));
}

}  // namespace
}  // namespace quorlen
