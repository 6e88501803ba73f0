// A system root, database or key file the programs cannot read or write is
// named as such at start-up: the path, the system's reason and the user the
// program runs as. Permissions do not stop root, so a test run as root runs
// the programs as the user nobody (setpriv) on files that belong to root.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/system/system_helpers.h"
#include "platform/system_root.h"
#include "tests/support/build_dir.h"
#include "tests/support/real_server.h"

namespace quorlen {
namespace {

constexpr uid_t kNobody = 65534;
constexpr const char* kSetpriv = "/usr/bin/setpriv";

std::string UserName(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

// How a program is run so that permissions apply to it, and as whom.
struct TUnprivileged {
  std::vector<std::string> prefix;
  std::string user;
  bool privileged = false;  // the test runs as root
};

TUnprivileged Unprivileged() {
  if (::geteuid() != 0) return {{}, UserName(::geteuid()), false};
  return {{kSetpriv, "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody), "--clear-groups"},
          UserName(kNobody), true};
}

class UnreachableRootTest : public testing::RealServerTest {
 protected:
  void SetUp() override {
    RealServerTest::SetUp();
    as_ = Unprivileged();
    if (as_.privileged && ::access(kSetpriv, X_OK) != 0)
      GTEST_SKIP() << "run as root without " << kSetpriv << ": permissions would not stop the programs";
    // The user the programs run as may pass through the test's folder.
    if (as_.privileged) ::chmod(root_.Path().c_str(), 0711);
  }

  // The program with its arguments on the system root `root`, as the user
  // of `as_`; its exit code and its output.
  int Run(const std::string& root, const std::vector<std::string>& program, std::string& output) {
    std::vector<std::string> argv = as_.prefix;
    argv.insert(argv.end(), {"/usr/bin/env", "QUORLEN_ROOT=" + root, "QT_QPA_PLATFORM=offscreen"});
    argv.insert(argv.end(), program.begin(), program.end());
    const std::string file = root_.File("output-" + std::to_string(++runs_));
    const int code = testing::WaitExit(testing::Start(argv, file));
    (void)ReadWholeFile(file, output);
    return code;
  }

  // A folder below the test's root that the programs' user may read but not
  // write: as root, a folder of root's; else one without write permission.
  std::string ReadOnlyFolder(const std::string& name) {
    const std::string folder = root_.File(name);
    EXPECT_TRUE(ForceDirectories(folder));
    ::chmod(folder.c_str(), as_.privileged ? 0755 : 0555);
    return folder;
  }

  TUnprivileged as_;
  int runs_ = 0;
};

TEST_F(UnreachableRootTest, ARootThatCannotBeWrittenIsNamedByServerAndKeyService) {
  const std::string root = ReadOnlyFolder("locked");
  struct Case {
    const char* name;
    std::vector<std::string> program;
    std::string programName;
  };
  const std::vector<Case> cases = {
      {"server", {Program()}, "Quorlen Server"},
      {"key service", {testing::BuildDir() + "/tools/keyservice/VURazodiru", "--foreground", "--port", "0"},
       "VURazodiru"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string output;
    EXPECT_EQ(Run(root, c.program, output), 1) << output;
    EXPECT_NE(output.find("The system root " + root + " cannot be read or written: Permission denied (" +
                          c.programName + " runs as the user " + as_.user + ")."),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("not formatted correctly"), std::string::npos) << output;
  }
  ::chmod(root.c_str(), 0755);
}

TEST_F(UnreachableRootTest, AKeyFolderThatCannotBeUsedEndsTheKeyService) {
  const std::string root = root_.File("keys");
  ASSERT_TRUE(ForceDirectories(root));
  // A file at the place of the service's own folder.
  const std::string keyFolder = JoinPath(root, "keyservice");
  ASSERT_TRUE(WriteFileAtomic(keyFolder, "", 0444));
  if (as_.privileged) ::chmod(root.c_str(), 0777);
  std::string output;
  EXPECT_EQ(Run(root, {testing::BuildDir() + "/tools/keyservice/VURazodiru", "--foreground", "--port", "0"}, output),
            1)
      << output;
  EXPECT_NE(output.find("The folder " + keyFolder + " is not a folder (VURazodiru runs as the user " + as_.user + ")"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("listening on"), std::string::npos) << output;
}

// Whatever the user, a database folder that is a file and a database file that
// is a folder cannot be used: the server names them, not the database's layout.
TEST_F(UnreachableRootTest, ADatabaseOutOfReachIsNamedNotCalledOfAnotherLayout) {
  struct Case {
    const char* name;
    const char* folder;  // made below the installation folder
    const char* file;    // written below the installation folder
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"the folder is a file", nullptr, "History", "The database folder " + root_.File("Quorlen/History") +
                                                       " cannot be read or written: Not a directory"},
      {"the file is a folder", "History/tran.qdb", nullptr,
       "The database file " + root_.File("Quorlen/History/tran.qdb") + " cannot be read or written: Is a directory"},
  };
  PrepareDefaultInstallation(installation_);
  StartKeyService();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root_.File("Quorlen/History"));
    if (c.folder != nullptr) { ASSERT_TRUE(ForceDirectories(root_.File(std::string("Quorlen/") + c.folder))); }
    if (c.file != nullptr) root_.Write(std::string("Quorlen/") + c.file, "not a folder");
    const std::string out = root_.File(std::string("server-") + std::to_string(++runs_) + ".out");
    pid_t server = -1;
    (void)testing::StartServerProgram(root_.File("Quorlen/QorlnSrv.log"), out, false, server);
    EXPECT_EQ(testing::WaitExit(server), 1);
    std::string output;
    (void)ReadWholeFile(out, output);
    EXPECT_NE(output.find(c.expected + " (Quorlen Server runs as the user " + UserName(::geteuid()) + ")."),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("not formatted correctly"), std::string::npos) << output;
  }
  std::filesystem::remove_all(root_.File("Quorlen/History"));
}

// A member of the root's group asks a server of another user (the unit's) to
// stop: it cannot, and it is told whose server runs, not that none does.
TEST_F(UnreachableRootTest, ShutdownNamesTheOtherUserWhoseServerRuns) {
  if (!as_.privileged) GTEST_SKIP() << "needs root: the server of another user";
  PrepareDefaultInstallation(installation_);
  StartKeyService();
  StartServer();
  // The member: nobody, with the root's group.
  ::chmod(root_.Path().c_str(), 02770);
  std::vector<std::string> argv = {kSetpriv, "--reuid=" + std::to_string(kNobody), "--regid=0", "--clear-groups",
                                   "/usr/bin/env", "QUORLEN_ROOT=" + root_.Path(), "QT_QPA_PLATFORM=offscreen",
                                   Program(), "/SHUTDOWN"};
  const std::string file = root_.File("shutdown-output");
  const int code = testing::WaitExit(testing::Start(argv, file));
  ::chmod(root_.Path().c_str(), 0711);
  std::string output;
  (void)ReadWholeFile(file, output);
  EXPECT_EQ(code, 1) << output;
  EXPECT_NE(output.find("QorlnSrv: the Quorlen Server running on the system root " + root_.Path() +
                        " is the user root's, and the user " + UserName(kNobody) + " cannot stop it"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("no Quorlen Server is running"), std::string::npos) << output;
  EXPECT_TRUE(IsServerRunning());
}

}  // namespace
}  // namespace quorlen
