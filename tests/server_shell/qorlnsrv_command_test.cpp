// The real QorlnSrv's command line where it starts no server: the list of
// its switches, and "/SHUTDOWN" when there is no server to end.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/system_root.h"
#include "tests/support/real_server.h"

namespace quorlen {
namespace {

using testing::RealServerTest;

class QorlnSrvCommandTest : public RealServerTest {
 protected:
  // Runs the program with one argument through a shell that drops one of its
  // two streams ("1" standard output, "2" standard error); gives the exit
  // code and what the other stream held.
  int Run(const std::string& argument, const char* dropped, std::string& kept) {
    const std::string output = root_.File("command.out");
    ::unlink(output.c_str());
    const pid_t pid = testing::Start(
        {"/bin/sh", "-c", std::string("exec \"$0\" \"$1\" ") + dropped + ">/dev/null", Program(), argument}, output);
    const int code = testing::WaitExit(pid);
    kept.clear();
    (void)ReadWholeFile(output, kept);
    return code;
  }
};

TEST_F(QorlnSrvCommandTest, HelpListsTheSwitchesOnStandardOutputAndStartsNoServer) {
  for (const std::string ask : {"--help", "-h"}) {
    std::string out;
    EXPECT_EQ(Run(ask, "2", out), 0) << ask;
    EXPECT_EQ(out.rfind("Usage: QorlnSrv", 0), 0u) << out;
    for (const char* listed : {"/S ", "/T ", "/SHUTDOWN ", "/U ", "/UNINSTALL ", "/DECRYPT <file> ", "/C ", "/P ",
                               "--help, -h "}) {
      EXPECT_NE(out.find(std::string("\n  ") + listed), std::string::npos) << listed << "\n" << out;
    }
    EXPECT_NE(out.find(root_.Path()), std::string::npos) << out;
    // The conversion is part of this build.
    EXPECT_EQ(out.find("not in this build"), std::string::npos) << out;
  }
  EXPECT_FALSE(FileExists(root_.File("Quorlen/QorlnSrv.log")));
  EXPECT_FALSE(FileExists(root_.File("run/TfrmMonitorSplash.window")));
}

TEST_F(QorlnSrvCommandTest, ShutdownWithNoServerRunningSaysSoOnStandardErrorAndEnds) {
  std::string err;
  EXPECT_EQ(Run("/SHUTDOWN", "1", err), 0);
  EXPECT_EQ(err, "QorlnSrv: no Quorlen Server is running on the system root " + root_.Path() + "\n");
}

}  // namespace
}  // namespace quorlen
