// The real QorlnSrv, started headless in training mode on a system root of
// its own, driven the way point-of-sale software and the other programs of
// the system drive it: request files, TCP requests, a second start,
// "/SHUTDOWN" and SIGTERM.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/crypto/encryption_key.h"
#include "common/settings/monitor_setup.h"
#include "platform/ini_file.h"
#include "platform/event_log.h"
#include "platform/process.h"
#include "platform/system_root.h"
#include "server/installation/default_installation.h"
#include "common/system/security_service.h"
#include "tests/support/real_server.h"

extern char** environ;

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using namespace testing;

constexpr char kEOT = '\x04';
const std::string kSaleLine = "C1,CLERK1,77,4111111111111111,3012,10.00,55555,ADDR,123";
const std::string kMerchant = "Quorlen/Transactions/Merchant1/";

// A fixed record of the PCCharge interface: blanks, the code in columns 61-62
// and each value from its column (counted from 1).
std::string FixedRecord(const std::string& code, const std::map<int, std::string>& values) {
  std::string record(256, ' ');
  record.replace(60, 2, code);
  for (const auto& [column, value] : values) record.replace(static_cast<std::size_t>(column - 1), value.size(), value);
  return record;
}

using QorlnSrvTest = testing::RealServerTest;

TEST_F(QorlnSrvTest, RequestFilesAndTcpRequestsOfEachFormatGetTheTrainingAnswer) {
  StartServer();

  WriteRequest(kMerchant + "SALE1.req", kSaleLine + "\r\n");
  EXPECT_EQ(Answer(kMerchant + "SALE1.ans"), "\"YTRNING\"\r\n");
  EXPECT_FALSE(FileExists(root_.File(kMerchant + "SALE1.req")));

  WriteRequest(kMerchant + "SALE2.QVR",
               "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE>"
               "<ACCOUNT>4111111111111111</ACCOUNT><EXPIRATION>3012</EXPIRATION><AMOUNT>12.00</AMOUNT>"
               "</TRANSACTION></QVTRANSACTION>");
  const std::string xml = Answer(kMerchant + "SALE2.QVA");
  EXPECT_NE(xml.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<RESULT_APPROVALCODE>TRNING</RESULT_APPROVALCODE>"), std::string::npos) << xml;

  const std::string record = FixedRecord("01", {{37, "4111111111111111"}, {57, "1230"}, {64, "12.00"}});
  WriteRequest(kMerchant + "pos1.inp", record + "\r\n");
  const std::string fixed = Answer(kMerchant + "pos1.out");
  EXPECT_EQ(fixed.size(), 128u);
  EXPECT_NE(fixed.find("TRNING"), std::string::npos) << fixed;

  // The same over TCP: the answer, a blank line and EOT.
  EXPECT_EQ(Exchange(Port(), kSaleLine + kEOT), std::string("\"YTRNING\"\r\n\r\n") + kEOT);
  // Declined by the last digit of the amount.
  const std::string declined = Exchange(Port(), "C1,CLERK1,78,4111111111111111,3012,10.01,55555,ADDR,123" + std::string(1, kEOT));
  EXPECT_EQ(declined.rfind("\"N", 0), 0u) << declined;
  const std::string ipRecord = Exchange(Port(), record + kEOT);
  EXPECT_NE(ipRecord.find("TRNING"), std::string::npos) << ipRecord;

  // The log never shows the card number.
  EXPECT_EQ(Log().find("4111111111111111"), std::string::npos);
}

TEST_F(QorlnSrvTest, ASettingsEditBetweenTwoRequestsTakesEffectForTheSecond) {
  StartServer();
  WriteRequest(kMerchant + "FIRST.req", kSaleLine + "\r\n");
  EXPECT_EQ(Answer(kMerchant + "FIRST.ans"), "\"YTRNING\"\r\n");

  // QorlnSrv.ini: comma-separated answers repeat their request line.
  TMemIniFile server(TMonitorSetup::FileName());
  server.WriteString("SETUP", "CCANSWERFILEFORMAT", "2");
  ASSERT_TRUE(server.UpdateFile());
  WriteRequest(kMerchant + "SECOND.req", kSaleLine + "\r\n");
  const std::string echoed = Answer(kMerchant + "SECOND.ans");
  EXPECT_EQ(echoed.rfind("C1,CLERK1,77,", 0), 0u) << echoed;
}

TEST_F(QorlnSrvTest, TheFiftyFirstConnectionIsRefusedWhileFiftyAreServed) {
  // Fifty connections from one address are old enough to be evicted on a
  // busy machine before the fifty-first comes: here they never are.
  ::setenv("QUORLEN_IP_READ_TIMEOUT_MS", "30000", 1);
  ::setenv("QUORLEN_IP_EVICT_AFTER_MS", "600000", 1);
  StartServer();
  std::vector<int> open;
  for (int i = 0; i < 50; ++i) open.push_back(ConnectWhenListening(Port()));
  const int extra = Connect(Port());
  EXPECT_EQ(ReadAll(extra, 10s), "NConnection Refused - Max IP connections exceeded\r\n\r\n");
  ::close(extra);
  const std::string request = kSaleLine + kEOT;
  ::send(open[0], request.data(), request.size(), MSG_NOSIGNAL);
  EXPECT_EQ(ReadAll(open[0]), std::string("\"YTRNING\"\r\n\r\n") + kEOT);
  for (int fd : open) ::close(fd);
  ::unsetenv("QUORLEN_IP_EVICT_AFTER_MS");
}

TEST_F(QorlnSrvTest, AnIdleClientGetsTheInvalidRequestAnswer) {
  StartServer();
  const int fd = ConnectWhenListening(Port());
  EXPECT_EQ(ReadAll(fd), std::string("NInvalid IP Request") + kEOT);
  ::close(fd);
}

TEST_F(QorlnSrvTest, ASecondStartHandsOverToTheRunningServerAndEnds) {
  StartServer();
  const pid_t second = Start({Program()}, root_.File("second.out"));
  EXPECT_EQ(WaitExit(second, 10s), 0);
  EXPECT_EQ(::kill(server_, 0), 0);  // the first still runs
  EXPECT_EQ(Exchange(Port(), kSaleLine + kEOT), std::string("\"YTRNING\"\r\n\r\n") + kEOT);
}

// "/P" beside a running server cannot open a set-up of its own: it shows the
// running server's window, says where its Setup is and fails.
TEST_F(QorlnSrvTest, SetupSwitchBesideARunningServerSaysWhereItsSetupIsAndFails) {
  StartServer();
  const pid_t second = Start({Program(), "/P"}, root_.File("second.out"));
  EXPECT_NE(WaitExit(second, 60s), 0);
  EXPECT_NE(root_.Read("second.out").find("File, Setup..."), std::string::npos) << root_.Read("second.out");
  EXPECT_EQ(::kill(server_, 0), 0);  // the first still runs
  EXPECT_EQ(Exchange(Port(), kSaleLine + kEOT), std::string("\"YTRNING\"\r\n\r\n") + kEOT);
}

// A long request, so that the shutdown comes while it is processed.
std::string ManyLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += kSaleLine + "\r\n";
  return text;
}

// Whether the server has begun the request file `name` (of the merchant's
// folder): a line of it is answered, in its journal or in its answer. A stop
// before that puts the request back, whole, for the next start; a stop after
// it finishes the request's answer before the server ends.
bool Begun(const TempRoot& root, const std::string& name) {
  struct stat st;
  return FileExists(root.File(kMerchant + name + ".ans")) ||
         (::stat(root.File(kMerchant + name + ".qvh").c_str(), &st) == 0 && st.st_size > 0);
}

// The answer of such a request a stop came in the middle of: a line each, the
// line in hand and those before it answered, those after it not sent.
void ExpectAnsweredLineByLine(const std::string& answer, int count) {
  const std::string approved = "\"YTRNING\"\r\n";
  const std::string notSent = "\"N Server stopped before sending - not sent\"\r\n";
  std::size_t at = 0;
  int answered = 0;
  while (answer.compare(at, approved.size(), approved) == 0) {
    at += approved.size();
    ++answered;
  }
  EXPECT_GE(answered, 1) << answer;
  for (int i = answered; i < count; ++i, at += notSent.size()) {
    ASSERT_EQ(answer.compare(at, notSent.size(), notSent), 0) << "line " << i + 1 << ": " << answer;
  }
  EXPECT_EQ(at, answer.size()) << answer;
}

TEST_F(QorlnSrvTest, ShutdownSwitchEndsTheServerAfterItsCurrentRequest) {
  StartServer();
  WriteRequest(kMerchant + "BIG.req", ManyLines(400));
  ASSERT_TRUE(Eventually([&] { return Begun(root_, "BIG"); }));
  const pid_t shutdown = Start({Program(), "/SHUTDOWN"}, root_.File("shutdown.out"));
  EXPECT_EQ(WaitExit(shutdown), 0);
  EXPECT_EQ(WaitExit(server_), 0);
  server_ = -1;
  std::string answer;
  ASSERT_TRUE(ReadWholeFile(root_.File(kMerchant + "BIG.ans"), answer));
  ExpectAnsweredLineByLine(answer, 400);
  EXPECT_FALSE(FileExists(root_.File(kMerchant + "BIG.hld")));
  EXPECT_NE(Log().find("Server shutdown"), std::string::npos);
  // Stopped: the settings copies are gone and the PCCharge stop flag is there.
  EXPECT_FALSE(FileExists(root_.File(kMerchant + "DezOri.INI")));
  EXPECT_TRUE(FileExists(root_.File(kMerchant + "sys.pcc")));
  EXPECT_FALSE(FileExists(root_.File("run/TfrmMonitorSplash.window")));
}

TEST_F(QorlnSrvTest, SigtermTakesTheOrderlyPath) {
  StartServer();
  WriteRequest(kMerchant + "BIG.req", ManyLines(400));
  ASSERT_TRUE(Eventually([&] { return Begun(root_, "BIG"); }));
  ::kill(server_, SIGTERM);
  EXPECT_EQ(WaitExit(server_), 0);
  server_ = -1;
  std::string answer;
  ASSERT_TRUE(ReadWholeFile(root_.File(kMerchant + "BIG.ans"), answer));
  ExpectAnsweredLineByLine(answer, 400);
  EXPECT_FALSE(FileExists(root_.File(kMerchant + "BIG.hld")));
  EXPECT_NE(Log().find("Server shutdown"), std::string::npos);
}

TEST_F(QorlnSrvTest, FilesLeftFromACrashedRunAreMovedNotAnswered) {
  WriteRequest(kMerchant + "LEFT.hld", kSaleLine + "\r\n");
  root_.Write(kMerchant + "OLD.ans", "\"YOLD\"\r\n");
  WriteRequest("Quorlen/Transactions/WAITING.req", kSaleLine + "\r\n");
  StartServer();
  EXPECT_FALSE(FileExists(root_.File(kMerchant + "LEFT.hld")));
  EXPECT_FALSE(FileExists(root_.File(kMerchant + "OLD.ans")));
  EXPECT_FALSE(FileExists(root_.File("Quorlen/Transactions/WAITING.req")));
  std::vector<std::string> moved;
  for (const auto& folder : std::filesystem::directory_iterator(root_.File("Quorlen/History"))) {
    if (!folder.is_directory()) continue;
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
      moved.push_back(file.path().filename().string());
    }
  }
  std::sort(moved.begin(), moved.end());
  EXPECT_EQ(moved, (std::vector<std::string>{"LEFT.hld", "OLD.ans", "WAITING.req"}));
  EXPECT_NE(Log().find("Request file left from the last run moved: "), std::string::npos);
  // A request dropped now is answered; the one left behind still is not.
  WriteRequest(kMerchant + "AFTER.req", kSaleLine + "\r\n");
  EXPECT_EQ(Answer(kMerchant + "AFTER.ans"), "\"YTRNING\"\r\n");
  EXPECT_FALSE(FileExists(root_.File(kMerchant + "LEFT.ans")));
}

TEST_F(QorlnSrvTest, AnInvalidBankIdKeepsTheServerStopped) {
  installation_.bankId = "999999";
  StartServer(false);
  ASSERT_TRUE(Eventually([&] { return Log().find("Quorlen Server Stopped") != std::string::npos; }));
  EXPECT_NE(Log().find("Invalid Bank ID 999999 found."), std::string::npos);
  EXPECT_EQ(Log().find("Quorlen Server Started"), std::string::npos);
  EXPECT_FALSE(FileExists(root_.File("server.port")));  // it never listened
  // The box is the window's: it opens beside the work's log, not before it.
  std::string out;
  EXPECT_TRUE(Eventually([&] {
    out.clear();
    (void)ReadWholeFile(root_.File("server.out"), out);
    return out.find("An invalid Bank ID was detected.") != std::string::npos;
  })) << out;
}

// The processes whose environment names this system root, other than the given one.
std::vector<pid_t> ProcessesOfRoot(const std::string& root, const std::string& program) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string environment;
    std::string commandLine;
    if (!ReadWholeFile(entry.path().string() + "/environ", environment) ||
        !ReadWholeFile(entry.path().string() + "/cmdline", commandLine)) {
      continue;
    }
    if (environment.find(std::string("QUORLEN_ROOT=") + root + '\0') == std::string::npos) continue;
    if (commandLine.find(program) == std::string::npos) continue;
    found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

TEST_F(QorlnSrvTest, AMissingKeyServiceIsStartedFromBesideTheServer) {
  PrepareDefaultInstallation(installation_);
  ASSERT_FALSE(IsSecurityServiceRunning());
  server_ = Start({Program(), "/T"}, root_.File("server.out"));
  const bool started =
      Eventually([&] { return Log().find("Quorlen Server Started") != std::string::npos; }, kServerStartLimit);
  EXPECT_TRUE(IsSecurityServiceRunning());
  const std::vector<pid_t> services = ProcessesOfRoot(root_.Path(), "VURazodiru");
  EXPECT_EQ(services.size(), 1u);
  if (!services.empty()) keyService_ = services.front();  // ended with the test
  EXPECT_TRUE(started);
}

// What a terminal or QVConvert leaves running: the service in the background.
pid_t StartKeyServiceDaemon(const std::string& root) {
  const char* own = std::getenv("QUORLEN_ROOT");
  const std::string previous = own != nullptr ? own : "";
  ::setenv("QUORLEN_ROOT", root.c_str(), 1);
  const TCapturedRun run = RunCaptured({BuildDir() + "/tools/keyservice/VURazodiru", "--daemon"}, "", 30s);
  ::setenv("QUORLEN_ROOT", previous.c_str(), 1);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<pid_t> services = ProcessesOfRoot(root, "VURazodiru");
  return services.size() == 1 ? services.front() : -1;
}

TEST_F(QorlnSrvTest, AKeyServiceLeftByAnEarlierRunIsUsedAsItIs) {
  PrepareDefaultInstallation(installation_);
  keyService_ = StartKeyServiceDaemon(root_.Path());
  ASSERT_GT(keyService_, 0);
  const TKeyServicePeer peer = FindKeyServicePeer();
  EXPECT_EQ(peer.kind, TKeyServicePeer::TKind::ThisRoot);
  EXPECT_EQ(peer.processId, std::to_string(keyService_));
  LaunchServer();
  EXPECT_EQ(ProcessesOfRoot(root_.Path(), "VURazodiru"), std::vector<pid_t>{keyService_});
  // A second start of the server after the first ended finds it again.
  StopProgram(server_);
  server_ = -1;
  LaunchServer();
  EXPECT_EQ(ProcessesOfRoot(root_.Path(), "VURazodiru"), std::vector<pid_t>{keyService_});
}

TEST_F(QorlnSrvTest, AKeyServiceOfAnotherRootIsNamedNotFought) {
  PrepareDefaultInstallation(installation_);
  const std::string other = root_.File("other-root");
  ASSERT_TRUE(ForceDirectories(other));
  keyService_ = StartKeyServiceDaemon(other);
  ASSERT_GT(keyService_, 0);
  const pid_t pid = Start({Program(), "/T"}, root_.File("server.out"));
  EXPECT_EQ(WaitExit(pid), 1);
  std::string out;
  (void)ReadWholeFile(root_.File("server.out"), out);
  EXPECT_NE(out.find(kSecurityServiceMissing), std::string::npos) << out;
  EXPECT_NE(out.find("VURazodiru process " + std::to_string(keyService_) + " of the system root " + other +
                     " answers on 127.0.0.1:" + std::getenv(KeyServicePortVariable) + "; this system root is " +
                     root_.Path() + "."),
            std::string::npos)
      << out;
  EXPECT_EQ(Log().find("Quorlen Server Started"), std::string::npos);
  // Nothing was started beside it, and it still serves its own root.
  EXPECT_TRUE(ProcessesOfRoot(root_.Path(), "VURazodiru").empty());
  EXPECT_EQ(::kill(keyService_, 0), 0);
}

TEST_F(QorlnSrvTest, TheBuildTreesProgramFolderHoldsEveryProgramAndTheyFindEachOther) {
  const std::string folder = BuildDir() + "/lib/quorlen";
  for (const char* name : {"QorlnSrv", "Quorlen", "KdrCom", "FennickCom", "QVConvert", "QVAPNotCaptured", "QVUpgrade",
                           "FZConfigModem", "KDRConfigModem", "VURazodiru", "RivuvirUR"}) {
    SCOPED_TRACE(name);
    // A file of its own (a hard link), so that the program's own path is this folder.
    struct stat entry {};
    ASSERT_EQ(::lstat((folder + "/" + name).c_str(), &entry), 0);
    EXPECT_TRUE(S_ISREG(entry.st_mode));
    EXPECT_EQ(::access((folder + "/" + name).c_str(), X_OK), 0);
  }
  for (const char* library : {"libVIDere.so", "libQVTWLIP.so"}) {
    EXPECT_TRUE(FileExists(folder + "/" + library)) << library;
  }
  // The server of the folder starts the key service of the same folder.
  PrepareDefaultInstallation(installation_);
  ASSERT_FALSE(IsSecurityServiceRunning());
  server_ = Start({folder + "/QorlnSrv", "/T"}, root_.File("server.out"));
  EXPECT_TRUE(
      Eventually([&] { return Log().find("Quorlen Server Started") != std::string::npos; }, kServerStartLimit))
      << [&] {
           std::string out;
           (void)ReadWholeFile(root_.File("server.out"), out);
           return out + Log();
         }();
  const std::vector<pid_t> services = ProcessesOfRoot(root_.Path(), "VURazodiru");
  ASSERT_EQ(services.size(), 1u);
  keyService_ = services.front();
  char exe[4096] = {};
  ASSERT_GT(::readlink(("/proc/" + std::to_string(keyService_) + "/exe").c_str(), exe, sizeof exe - 1), 0);
  EXPECT_EQ(std::string(exe), std::filesystem::canonical(folder).string() + "/VURazodiru");
}

TEST_F(QorlnSrvTest, WithoutTheKeyServiceTheServerRefusesToRun) {
  PrepareDefaultInstallation(installation_);
  // A copy of the program with no key service beside it and none running.
  const std::string copy = root_.File("bin/QorlnSrv");
  ForceDirectories(root_.File("bin"));
  std::error_code error;
  std::filesystem::create_hard_link(Program(), copy, error);
  if (error) std::filesystem::copy_file(Program(), copy);
  // A failure, so that a service manager restarts it or marks it failed.
  const pid_t pid = Start({copy, "/T"}, root_.File("server.out"));
  EXPECT_EQ(WaitExit(pid), 1);
  std::string out;
  (void)ReadWholeFile(root_.File("server.out"), out);
  EXPECT_NE(out.find(kSecurityServiceMissing), std::string::npos) << out;
  EXPECT_EQ(Log().find("Quorlen Server Started"), std::string::npos);
  EXPECT_FALSE(IsSecurityServiceRunning());
}

}  // namespace
}  // namespace quorlen
