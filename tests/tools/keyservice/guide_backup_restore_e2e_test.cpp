// The administrator's guide's backup and restore, followed as written with
// the real programs: its commands are read from the guide's section and run
// with the package's paths moved into the test's folders; its systemctl
// lines name the package's units, stop the key service's socket with the
// services and start it again, and are done here by stopping and starting
// the test's programs as the units would. A backup, a purge, a fresh
// installation and the restore: card sales go on under the owner's key with
// the processor's settings of the backup, and nothing says a key is lost.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system_root.h"
#include "platform/access_check.h"
#include "tests/tools/keyservice/key_sale_fixture.h"

namespace quorlen {
namespace {

constexpr const char* kOwnersKey = "the owner's key";

// The lines of the guide's code blocks in its section "Backing up and
// restoring", one list per block.
std::vector<std::vector<std::string>> GuideBlocks() {
  std::ifstream guide(testing::SourceDir() + "/docs/administrator-guide.md");
  std::vector<std::vector<std::string>> blocks;
  std::string line;
  bool inSection = false;
  bool inBlock = false;
  while (std::getline(guide, line)) {
    if (line.rfind("## ", 0) == 0) inSection = line == "## Backing up and restoring";
    if (!inSection) continue;
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      if (inBlock) blocks.emplace_back();
    } else if (inBlock) {
      blocks.back().push_back(line);
    }
  }
  return blocks;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string Contents(const std::string& path) {
  std::string text;
  (void)ReadWholeFile(path, text);
  return text;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

class GuideBackupRestoreTest : public testing::KeySaleTest {
 protected:
  void SetUp() override {
    elsewhere_ = root_.Path() + ".elsewhere";
    std::filesystem::create_directories(elsewhere_ + "/backups");
  }
  void TearDown() override {
    testing::KeySaleTest::TearDown();
    std::filesystem::remove_all(elsewhere_);
  }
  // One command of the guide, as root runs it, on the test's folders.
  void Run(const std::string& line) {
    SCOPED_TRACE(line);
    std::string command = Replaced(line, "sudo ", "");
    command = Replaced(command, "/var/lib/quorlen", root_.Path());
    command = Replaced(command, "/etc/quorlen", elsewhere_ + "/etc-quorlen");
    command = Replaced(command, "/var/backups/", elsewhere_ + "/backups/");
    // The service's user is the test's own.
    command = Replaced(command, "chown -R quorlen:", "chown -R " + ProcessUserName() + ":");
    if (command.find("&&") != std::string::npos) {
      // "systemctl is-enabled --quiet quorlen-server.service && systemctl start
      // quorlen-server.service": the headless server, enabled here.
      ASSERT_EQ(command, "systemctl is-enabled --quiet quorlen-server.service && systemctl start quorlen-server.service");
      EXPECT_TRUE(FileExists(testing::SourceDir() + "/packaging/quorlen-server.service"));
      LaunchServer();
      return;
    }
    const std::vector<std::string> words = Words(command);
    if (!words.empty() && words[0] == "systemctl") return Units(words);
    const pid_t shell = testing::Start({"/bin/sh", "-c", command}, elsewhere_ + "/guide-commands.out");
    EXPECT_EQ(testing::WaitExit(shell), 0) << Contents(elsewhere_ + "/guide-commands.out");
  }
  // A systemctl line: each unit is one of the package's, the key service's
  // socket goes with the key service.
  void Units(const std::vector<std::string>& words) {
    ASSERT_GE(words.size(), 3u);
    std::vector<std::string> units(words.begin() + 2, words.end());
    for (const std::string& unit : units)
      EXPECT_TRUE(FileExists(testing::SourceDir() + "/packaging/" + unit)) << unit << " is no unit of the package";
    const auto names = [&](const char* unit) { return std::find(units.begin(), units.end(), unit) != units.end(); };
    if (words[1] == "stop") {
      EXPECT_TRUE(names("VURazodiru.socket") && names("VURazodiru.service") && names("quorlen-server.service"));
      StopBoth();
    } else if (words[1] == "start") {
      EXPECT_TRUE(names("VURazodiru.socket"));
      // The socket's first request starts the service: started here at once.
      StartKeyService();
    } else {
      ADD_FAILURE() << "systemctl " << words[1];
    }
  }
  void RunBlock(const std::vector<std::string>& block) {
    for (const std::string& line : block) ASSERT_NO_FATAL_FAILURE(Run(line));
  }
  std::string elsewhere_;
};

TEST_F(GuideBackupRestoreTest, ABackupRestoredOntoAFreshInstallationTakesCardSalesUnderTheOwnersKey) {
  const std::vector<std::vector<std::string>> blocks = GuideBlocks();
  ASSERT_EQ(blocks.size(), 2u) << "the guide's section holds the backup and the restore";
  ASSERT_NO_FATAL_FAILURE(PrepareHost());
  ASSERT_TRUE(testing::HoldKey(kOwnersKey));
  StartBoth();
  ASSERT_TRUE(Approved(SaleAnswer("SALE1"))) << Log();
  // The headless server's options, outside the root.
  std::filesystem::create_directories(elsewhere_ + "/etc-quorlen");
  ASSERT_TRUE(WriteFileAtomic(elsewhere_ + "/etc-quorlen/quorlen-server.env", "QUORLEN_SERVER_OPTIONS=\n", 0644));

  ASSERT_NO_FATAL_FAILURE(RunBlock(blocks[0]));
  EXPECT_TRUE(Approved(SaleAnswer("SALE2", "13.00"))) << Log();

  // The purge, and a fresh installation of the package: its own settings
  // (no processor), its key service started once, holding no key.
  StopBoth();
  testing::KillProgramsOfThisRoot("KdrCom");
  std::filesystem::remove_all(root_.Path());
  std::filesystem::remove_all(elsewhere_ + "/etc-quorlen");
  std::filesystem::create_directories(root_.Path());
  ASSERT_EQ(testing::WaitExit(testing::Start({testing::BuildDir() + "/server/shell/QorlnSrvDefaults"},
                                             elsewhere_ + "/fresh.out")),
            0);
  StartKeyService();

  ASSERT_NO_FATAL_FAILURE(RunBlock(blocks[1]));
  EXPECT_TRUE(FileExists(elsewhere_ + "/etc-quorlen/quorlen-server.env"));
  const std::string answer = SaleAnswer("SALE3", "14.00");
  EXPECT_TRUE(Approved(answer)) << answer << Log();
  // The backup's sale and the new one: the one after the backup is not in it.
  ExpectAllUnder(kOwnersKey, 2);
  const std::string audit = Audit();
  EXPECT_EQ(audit.find("holding no key:"), std::string::npos) << audit;
  EXPECT_EQ(audit.find("restore"), std::string::npos) << audit;
}

}  // namespace
}  // namespace quorlen
