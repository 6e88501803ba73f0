// The terminal's report-query path as the report lists use it, against the
// simulated server side of a transaction folder.
#include "terminal/submission/report_query_files.h"

#include <chrono>
#include <filesystem>

#include "tests/common/submission/folder_server_peer.h"
#include "tests/common/submission/submission_fixture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

// Puts a file-based query path in place of the current one for each test, with folder_ as the
// server's transaction folder seen from this side.
class ReportQueryFilesTest : public testing::SubmissionTest {
 protected:
  void SetUp() override {
    SubmissionTest::SetUp();
    ASSERT_TRUE(ForceDirectories(folder_));
    ASSERT_TRUE(ForceDirectories(work_));
    UseServerFolder("C:\\Quorlen\\Transactions\\Merchant1");
    // The query path is shared by the whole process, so the one it replaces is kept and put back
    // in TearDown.
    previous_ = SetReportQueryPath(std::make_shared<TReportQueryFiles>(Services()));
  }
  void TearDown() override {
    SetReportQueryPath(previous_);
    SubmissionTest::TearDown();
  }
  // A poll of 50 ms lets an answer be noticed soon after the peer writes it.
  static TSubmissionServices Services() {
    TSubmissionServices services = DefaultSubmissionServices();
    services.queryPoll = 50ms;
    return services;
  }

  std::string folder_ = Folder("Quorlen/Transactions/Merchant1");
  // Lies outside folder_, so the peer's own files do not mix with the requests and answers there.
  std::string work_ = Folder("peer");
  std::shared_ptr<TReportQueryPath> previous_;
};

TEST_F(ReportQueryFilesTest, TheLineGoesToTheServersFolderAndTheAnswerPathComesBack) {
  // The peer waits before taking the request and again before answering, so Ask has to keep
  // polling through both stages.
  testing::FolderServerPeer peer(folder_, "take 0.1\nhold 0.2\nanswer\ntext <DATAPACKET/>\n", work_);
  ASSERT_TRUE(peer.Running());
  const std::string answer = CurrentReportQueryPath()->Ask("\"GETCLIENTINFO\"");
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ(std::filesystem::path(answer).extension(), ".QVXMLANS");
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(answer, bytes));
  EXPECT_EQ(bytes, "<DATAPACKET/>");
  EXPECT_EQ(peer.Recorded(), std::vector<std::string>{"\"GETCLIENTINFO\"\r\n"});
}

// No peer runs here, so nothing takes the request; the empty folder afterwards shows that Ask
// removed its own file.
TEST_F(ReportQueryFilesTest, NoAnswerInTimeGivesNoPathAndWithdrawsTheRequest) {
  SetLocal("GENERAL", "TRANSACTIONTIMEOUT", "1");
  const std::string answer = CurrentReportQueryPath()->Ask("\"GETCLIENTINFO\"");
  EXPECT_EQ(answer, "");
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

}  // namespace
}  // namespace quorlen
