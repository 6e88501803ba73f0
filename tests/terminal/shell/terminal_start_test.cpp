// What the terminal decides from its command line and settings: report
// mode, the server's presence in remote mode and the dialog loop.
#include "terminal/shell/terminal_start.h"

#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

TEST(TerminalCommandLineTest, ReportModeWhenAnyParameterHoldsTheSwitchInAnyCase) {
  struct Case {
    std::vector<std::string> parameters;
    bool report;
  };
  const Case cases[] = {
      {{"/opt/quorlen/bin/Quorlen"}, false},
      {{"/opt/quorlen/bin/Quorlen", "/REPORT"}, true},
      {{"/opt/quorlen/bin/Quorlen", "/report"}, true},
      {{"/opt/quorlen/bin/Quorlen", "x/RePoRtY"}, true},
      {{"/opt/x/REPORTS/Quorlen"}, true},  // the program path counts too
      {{"/opt/quorlen/bin/Quorlen", "/REPOR", "T"}, false},
      {{"/opt/quorlen/bin/Quorlen", "REPORT"}, false},
      // A result file's path is a path, whatever its folders are named.
      {{"/opt/quorlen/bin/Quorlen", "/RESULTFILE=/var/pos/reports/r.txt"}, false},
      {{"/opt/quorlen/bin/Quorlen", "/resultfile:/REPORT"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& p : c.parameters) joined += p + " ";
    EXPECT_EQ(IsReportMode(c.parameters), c.report) << joined;
  }
}

class ServerPresenceTest : public testing::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    ASSERT_TRUE(ForceDirectories(root_.File("tran")));
    Write(false);
  }
  void Write(bool localMode) {
    WriteInstalled("Quorlen.ini", std::string("[MULTIUSER]\r\nUSELOCALMODEM=") + (localMode ? "1" : "0") +
                                      "\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=\"" + root_.File("tran") + "\"\r\n");
  }
  // Steps that answer the dialog from a script of choices; each showing may
  // first change the files.
  TServerPresenceSteps Steps(std::vector<std::pair<char, std::function<void()>>> script) {
    script_ = std::move(script);
    shown_ = 0;
    TServerPresenceSteps steps;
    steps.showClientError = [this] {
      const auto& [choice, before] = script_.at(shown_++);
      if (before) before();
      return choice;
    };
    steps.showTransactionFolderSetup = [this] { ++setups_; };
    steps.terminate = [this] { ++terminated_; };
    return steps;
  }

  std::vector<std::pair<char, std::function<void()>>> script_;
  std::size_t shown_ = 0;
  int setups_ = 0;
  int terminated_ = 0;
};

TEST_F(ServerPresenceTest, LocalModeTestsNothing) {
  Write(true);
  auto settings = std::make_unique<TVSKKDRini>(false);
  EXPECT_TRUE(CheckServerPresent(settings, Steps({})));
  EXPECT_EQ(shown_, 0u);
}

TEST_F(ServerPresenceTest, TheServersCopyInTheFolderIsPresenceWhateverItsCase) {
  root_.Write("tran/DEZORI.ini", "");
  auto settings = std::make_unique<TVSKKDRini>(false);
  EXPECT_TRUE(CheckServerPresent(settings, Steps({})));
  EXPECT_EQ(shown_, 0u);
}

TEST_F(ServerPresenceTest, ExitEndsTheApplicationAndAnswersFalseAtOnce) {
  auto settings = std::make_unique<TVSKKDRini>(false);
  EXPECT_FALSE(CheckServerPresent(settings, Steps({{'R', nullptr}, {'X', [&] { root_.Write("tran/DezOri.INI", ""); }}})));
  EXPECT_EQ(shown_, 2u);
  EXPECT_EQ(terminated_, 1);
}

TEST_F(ServerPresenceTest, RetryAndEditReadTheSettingsAgainUntilTheFolderIsRight) {
  // The first folder never gets the copy; the clerk names another one that has it.
  ASSERT_TRUE(ForceDirectories(root_.File("other")));
  root_.Write("other/DezOri.INI", "");
  auto settings = std::make_unique<TVSKKDRini>(false);
  EXPECT_TRUE(CheckServerPresent(
      settings, Steps({{'R', nullptr}, {'E', [&] {
                                          WriteInstalled("Quorlen.ini",
                                                         "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n[DIRECTORIES]\r\n"
                                                         "TRANSACTIONDIR=\"" + root_.File("other") + "\"\r\n");
                                        }}})));
  EXPECT_EQ(shown_, 2u);
  EXPECT_EQ(setups_, 1);
  EXPECT_EQ(terminated_, 0);
  EXPECT_EQ(settings->TransactionDir, root_.File("other"));
}

TEST_F(ServerPresenceTest, ASwitchToLocalModeEndsTheLoopOnTheFailedTestAndRenewsTheSettings) {
  auto settings = std::make_unique<TVSKKDRini>(false);
  // Marks this object; a new one is made without the mark.
  settings->ConvertOldMerchantKeys = true;
  EXPECT_FALSE(CheckServerPresent(settings, Steps({{'E', [&] { Write(true); }}})));
  EXPECT_TRUE(settings->UseLocalModem);
  EXPECT_FALSE(settings->ConvertOldMerchantKeys);
  // The next check finds local mode and tests no file.
  EXPECT_TRUE(CheckServerPresent(settings, Steps({})));
  EXPECT_EQ(shown_, 0u);
}

}  // namespace
}  // namespace quorlen
