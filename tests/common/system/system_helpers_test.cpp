#include "common/system/system_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/system/ou_reg.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "platform/program_trust.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class SystemHelpersTest : public testing::TempRootTest {
 protected:
  void SetInstallDir(const std::string& value) {
    TOUReg reg;
    reg.SetKey("SOFTWARE\\Quorlen");
    ASSERT_TRUE(reg.OpenKey(true));
    reg.WriteString("INSTALLDIR", value);
  }
  // A script in a folder of the given mode (the root's folders are the
  // group's to write; a program folder is not).
  void WriteScript(const std::string& relative, const std::string& body, unsigned folderMode = 0755) {
    root_.Write(relative, "#!/bin/sh\n" + body);
    ASSERT_EQ(::chmod(root_.File(relative).c_str(), 0755), 0);
    const std::string path = root_.File(relative);
    ASSERT_EQ(::chmod(path.substr(0, path.find_last_of('/')).c_str(), folderMode), 0);
  }
  bool Eventually(const std::string& relative) {
    for (int i = 0; i < 1000 && root_.Read(relative).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !root_.Read(relative).empty();
  }
  void TearDown() override {
    SetProgramFolderForTesting("");
    TempRootTest::TearDown();
  }
};

TEST_F(SystemHelpersTest, InstallDirComesFromTheRegistryOrBelowTheRoot) {
  EXPECT_EQ(InstallDir(), root_.Path() + "/Quorlen");
  SetInstallDir("");
  EXPECT_EQ(InstallDir(), root_.Path() + "/Quorlen");
  SetInstallDir("/opt/quorlen/");
  EXPECT_EQ(InstallDir(), "/opt/quorlen");
  // A Windows path is mapped below the root, whatever the case of its folders.
  ASSERT_TRUE(ForceDirectories(root_.File("Program Files/Quorlen")));
  SetInstallDir("C:\\PROGRAM FILES\\quorlen");
  EXPECT_EQ(InstallDir(), root_.Path() + "/Program Files/Quorlen");
}

TEST_F(SystemHelpersTest, IsServerRunningFollowsTheServerLock) {
  EXPECT_FALSE(IsServerRunning());
  TNamedLock server(kServerLockName);
  ASSERT_TRUE(server.Acquire());
  EXPECT_TRUE(IsServerRunning());
  server.Release();
  EXPECT_FALSE(IsServerRunning());
  // Asking took nothing: the server can still start.
  EXPECT_TRUE(server.Acquire());
}

TEST_F(SystemHelpersTest, RunAndWaitPassesArgumentsAsTheyStandAndWaitsForTheEnd) {
  RunAndWait("");  // starts nothing
  RunAndWait("/no/such/program", {"x"});  // not reported

  WriteScript("bin/slow", "sleep 0.2\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > \"$1.out\"\n");
  const std::string target = root_.File("a; touch pwned");
  RunAndWait(root_.File("bin/slow"), {target, "$(id)"});
  EXPECT_EQ(root_.Read("a; touch pwned.out"), target + "|$(id)|");
  EXPECT_FALSE(FileExists(root_.File("pwned")));
}

TEST_F(SystemHelpersTest, AppendLineToFileCreatesTheFileAndAddsCrLfLines) {
  AppendLineToFile(root_.File("log/server.log"), "first");  // the folder is missing: nothing
  EXPECT_FALSE(FileExists(root_.File("log/server.log")));
  AppendLineToFile(root_.File("server.log"), "first");
  EXPECT_EQ(root_.Read("server.log"), "first\r\n");
  AppendLineToFile(root_.File("server.log"), "second");
  EXPECT_EQ(root_.Read("server.log"), "first\r\nsecond\r\n");
}

// The installation folder is the group's to write: a program planted there
// (under a program's name or a help file's) is never run by a menu or a
// restart; the system's programs come from the program folder, and only
// when nobody else could have changed them.
TEST_F(SystemHelpersTest, APlantedExecutableIsNeverRunAndProgramsComeFromTheProgramFolder) {
  const std::string planted = "echo planted >> " + root_.File("planted.txt") + "\n";
  WriteScript("Quorlen/QVUpgrade", planted, 02770);
  WriteScript("Quorlen/QVUpgrade.exe", planted, 02770);
  WriteScript("Quorlen/RivuvirUR.exe", planted, 02770);
  WriteScript("Quorlen/QUORLEN Help.HLP", planted, 02770);
  WriteScript("TWL/KDRConfigModem.exe", planted, 02770);
  WriteScript("programs/QVUpgrade", "pwd > started.txt\n", 0755);
  WriteScript("shared/QVUpgrade", planted, 0775);
  EXPECT_EQ(InstallDirFilePath("QVUpgrade.exe"), ProgramPath("QVUpgrade.exe"));
  EXPECT_EQ(InstallDirFilePath("QUORLEN Help.HLP"), root_.File("Quorlen/QUORLEN Help.HLP"));

  // A program folder the group may write is no program folder.
  SetProgramFolderForTesting(root_.File("shared"));
  ShellOpenInInstallDir("QVUpgrade.exe");
  RunAndWait("C:\\TWL\\QVUpgrade.exe");
  // Documents go to the desktop's opener, never run themselves.
  ShellOpenInInstallDir("QUORLEN Help.HLP");
  RunAndWait("C:\\TWL\\KDRConfigModem.exe");
  RunAndWait("C:\\Quorlen\\RivuvirUR.exe");

  SetProgramFolderForTesting(root_.File("programs"));
  ShellOpenInInstallDir("QVUpgrade.exe");
  ASSERT_TRUE(Eventually("Quorlen/started.txt"));
  EXPECT_EQ(root_.Read("Quorlen/started.txt"), root_.File("Quorlen") + "\n");
  EXPECT_EQ(root_.Read("planted.txt"), "");
}

// The system's programs keep their Windows names in the callers; they are
// found beside the running program, not in the data folders.
TEST_F(SystemHelpersTest, ProgramsNamedAsOnWindowsStartFromBesideTheRunningProgram) {
  const std::string name = "QuorlenProbe" + std::to_string(::getpid());
  const std::string installed = OwnExecutableFolder() + "/" + name;
  ASSERT_TRUE(WriteFileAtomic(installed, "#!/bin/sh\nif [ -n \"$1\" ]; then echo ran > \"$1\"; else pwd > started.txt; fi\n",
                              0755));
  RunAndWait("C:\\TWL\\" + name + ".EXE", {root_.File("ran.txt")});
  const std::string ran = root_.Read("ran.txt");

  ASSERT_TRUE(ForceDirectories(root_.File("Quorlen")));
  ShellOpenInInstallDir(name + ".exe");
  for (int i = 0; i < 500 && root_.Read("Quorlen/started.txt").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::unlink(installed.c_str());
  EXPECT_EQ(ran, "ran\n");
  EXPECT_EQ(root_.Read("Quorlen/started.txt"), root_.File("Quorlen") + "\n");
}

TEST(ProgramPathTest, ProgramsOfTheSystemAreBesideTheRunningProgram) {
  EXPECT_EQ(ProgramPath("QorlnSrv.exe"), OwnExecutableFolder() + "/QorlnSrv");
  EXPECT_EQ(ProgramPath("C:\\TWL\\KDRConfigModem.EXE"), OwnExecutableFolder() + "/KDRConfigModem");
  EXPECT_EQ(ProgramPath("Quorlen"), OwnExecutableFolder() + "/Quorlen");
}

}  // namespace
}  // namespace quorlen
