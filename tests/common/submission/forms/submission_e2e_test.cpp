// A terminal on another machine submits card sales to the real server in
// training mode: written encrypted into the merchant folder, taken, answered
// and read back, and no file of the folder ever holds the sale in clear.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "common/crypto/encryption_key.h"
#include "common/submission/cc_term_trans.h"
#include "common/submission/forms/Fprocess.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/key_service_process.h"
#include "tests/support/real_server.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

const char* const kAccount = "4111111111111111";

class SubmissionEndToEndTest : public testing::RealServerTest {
 protected:
  void SetUp() override {
    testing::QtTestApp();
    testing::RealServerTest::SetUp();
  }

  // Reads every file of the merchant folder over and over while the test
  // runs, keeping the names of those that held one of the texts.
  void WatchFolderFor(std::vector<std::string> texts) {
    watching_ = true;
    watcher_ = std::thread([this, texts] {
      while (watching_) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(merchantFolder_, ignored)) {
          std::string bytes;
          if (!ReadWholeFile(entry.path().string(), bytes)) continue;
          for (const std::string& text : texts) {
            if (bytes.find(text) == std::string::npos) continue;
            const std::lock_guard<std::mutex> lock(mutex_);
            clearFiles_.push_back(entry.path().filename().string());
          }
        }
        std::this_thread::sleep_for(2ms);
      }
    });
  }
  std::vector<std::string> StopWatching() {
    watching_ = false;
    if (watcher_.joinable()) watcher_.join();
    return clearFiles_;
  }
  void TearDown() override {
    StopWatching();
    testing::RealServerTest::TearDown();
  }

  std::string merchantFolder_;
  std::atomic<bool> watching_{false};
  std::thread watcher_;
  std::mutex mutex_;
  std::vector<std::string> clearFiles_;
};

TEST_F(SubmissionEndToEndTest, EncryptedSalesAreAnsweredByTheServerInTrainingMode) {
  ASSERT_TRUE(testing::HoldKey("end to end card key"));
  StartServer();
  merchantFolder_ = MapPath(installation_.merchantFolder);
  // The terminal's own machine: an installation of its own whose settings
  // name the server's merchant folder.
  std::optional<testing::TempRoot> terminal(std::in_place);
  terminal->Write("Quorlen/Quorlen.ini",
                  "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=" + merchantFolder_ + "\r\n");
  RearmKeyFetch();
  WatchFolderFor({kAccount, "QV_SALE"});

  struct Case {
    const char* amount;
    bool approved;
    const char* message;
  } cases[] = {
      {"10.00", true, "TRNING"},
      {"10.01", false, " Decline training transaction"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    std::string line;
    for (const std::string field : {"QV_SALE", "", c.amount, "55555", "ADDR", "123", "77", "", kAccount, "3012",
                                    "CLERK1", ""}) {
      line += (line.empty() ? "" : ",") + TCCTermTrans::Quote(field);
    }
    const std::string answer = TCCTermTrans().WriteRequestFile(line, "req", "ans");
    EXPECT_EQ(std::filesystem::path(answer).parent_path(), merchantFolder_);
    bool approved = !c.approved;
    std::string message, avs, cv;
    std::vector<std::string> lines;
    ASSERT_TRUE(WaitForAnswerFile(answer, "Purchase Transaction", approved, message, avs, cv, lines, 0));
    EXPECT_EQ(approved, c.approved);
    EXPECT_EQ(message, c.message);
    if (c.approved) {
      EXPECT_EQ(lines, (std::vector<std::string>{"\"YTRNING\"", "APPROVAL=TRNING", "DESCRIPTION=TRNING"}));
    }
  }
  const std::vector<std::string> clear = StopWatching();
  terminal.reset();
  EXPECT_TRUE(clear.empty()) << "held the sale in clear: " << clear.front();
}

}  // namespace
}  // namespace quorlen
