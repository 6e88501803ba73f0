// The late answers a link program leaves for the server's trace: each taken
// once, oldest first, and shown as a trace line may be whatever bytes the
// notice holds (a NUL, line ends, an oversize text); none where no program
// ever left one; the watch says so only once the database rests after a
// change and holds some.
#include "common/store/late_answer_notices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/store/qv_database.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class LateAnswerNoticesTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ForceDirectories(std::filesystem::path(TQVDatabase::GetDatabasePath()).parent_path()));
    TQVDatabase().VerifyAndUpgrade();
  }
};

TEST_F(LateAnswerNoticesTest, EachNoticeIsTakenOnceAsATraceLineMayShowIt) {
  TQVDatabase database;
  EXPECT_TRUE(TakeLateAnswerNotices(database).empty());
  const std::string valid =
      "CRetail::Purchase: LATE HOST ANSWER - the host approved for $20.02 after the call had ended (approval code "
      "123456, \"AP\", item 0003 of batch 0001) (XXXXXXXXXXXX1111 - 2002 - CC Purchase); its row notes it";
  const struct {
    const char* name;
    std::string posted;
    std::string shown;
  } cases[] = {
      {"a report as KdrCom writes it", valid, valid},
      {"empty", "", ""},
      {"a NUL in it", std::string("approved\0late", 13), "approved late"},
      {"line ends and a tab", "one\r\ntwo\tthree", "one  two three"},
      {"oversize", std::string(kLateAnswerNoticeWidth + 50, 'x'), std::string(kLateAnswerNoticeWidth, 'x')},
  };
  for (const auto& c : cases) PostLateAnswerNotice(database, c.posted);
  const std::vector<std::string> taken = TakeLateAnswerNotices(database);
  ASSERT_EQ(taken.size(), std::size(cases));
  for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], cases[i].shown) << cases[i].name;
  EXPECT_TRUE(TakeLateAnswerNotices(database).empty());
}

// The watch reads only a file at rest since its last look, and speaks only
// of a notice it has not spoken of.
TEST_F(LateAnswerNoticesTest, TheWatchSpeaksOnlyOfANewNoticeOnceTheFileRests) {
  (void)LateAnswerNoticesMayWait();
  (void)LateAnswerNoticesMayWait();
  EXPECT_FALSE(LateAnswerNoticesMayWait());
  {
    TQVDatabase database;
    PostLateAnswerNotice(database, "a late approval");
  }
  // Changed since the last look: read at the next, once it rests.
  EXPECT_FALSE(LateAnswerNoticesMayWait());
  EXPECT_TRUE(LateAnswerNoticesMayWait());
  EXPECT_FALSE(LateAnswerNoticesMayWait());
  TQVDatabase database;
  EXPECT_EQ(TakeLateAnswerNotices(database), std::vector<std::string>{"a late approval"});
  (void)LateAnswerNoticesMayWait();
  EXPECT_FALSE(LateAnswerNoticesMayWait());
}

}  // namespace
}  // namespace quorlen
