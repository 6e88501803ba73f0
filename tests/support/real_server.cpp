#include "tests/support/real_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/base/qv_constants.h"
#include "common/crypto/encryption_key.h"
#include "platform/event_log.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "platform/test_stop_point.h"
#include "common/system/security_service.h"
#include "server/loop/listener_port_file.h"
#include "tests/support/card_number_scan.h"
#include "tests/support/held_database_lock.h"

extern char** environ;

namespace quorlen::testing {

using namespace std::chrono_literals;

pid_t Start(const std::vector<std::string>& argv, const std::string& output) { return Start(argv, output, ""); }

pid_t Start(const std::vector<std::string>& argv, const std::string& output, const std::string& errors) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (errors.empty()) {
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::chrono::milliseconds Stretched(std::chrono::milliseconds limit) {
  const char* scale = std::getenv("QUORLEN_TEST_WAIT_SCALE");
  const int factor = scale != nullptr ? std::atoi(scale) : 1;
  return factor > 1 ? limit * factor : limit;
}

std::vector<pid_t> ProgramsOfThisRoot(const std::string& program) {
  std::vector<pid_t> pids;
  const char* rootValue = std::getenv("QUORLEN_ROOT");
  if (rootValue == nullptr) return pids;
  const std::string wanted = std::string("QUORLEN_ROOT=") + rootValue;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code linkError;
    const auto exe = std::filesystem::read_symlink(entry.path() / "exe", linkError);
    if (linkError || exe.filename() != program) continue;
    std::string environment;
    std::string stat;
    if (!ReadWholeFile((entry.path() / "environ").string(), environment) ||
        !ReadWholeFile((entry.path() / "stat").string(), stat)) {
      continue;
    }
    const std::size_t state = stat.rfind(") ");
    if (state == std::string::npos || stat.compare(state + 2, 1, "Z") == 0) continue;
    std::size_t at = 0;
    while (at < environment.size()) {
      const std::size_t end = environment.find('\0', at);
      const std::string variable = environment.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (variable == wanted) {
        pids.push_back(static_cast<pid_t>(std::stoi(name)));
        break;
      }
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  return pids;
}

namespace {

// Ended means its connections are closed too: a dying process loses its
// executable's link before the kernel closes its files, so each killed
// process is waited for until it is gone, or a zombie whose other threads
// have ended as well (the leader of a killed process can be a zombie while
// its other threads still hold the files they share).
bool ProcessEnded(pid_t pid) {
  std::string status;
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/status", status)) return true;
  const auto field = [&](const std::string& name) {
    const std::size_t at = status.find("\n" + name + ":");
    if (at == std::string::npos) return std::string();
    const std::size_t value = status.find_first_not_of(" \t", at + name.size() + 2);
    return value == std::string::npos ? std::string() : status.substr(value, status.find('\n', value) - value);
  };
  const std::string state = field("State");
  return (state.rfind("Z", 0) == 0 || state.rfind("X", 0) == 0) && field("Threads") == "1";
}

// The listener's port in the installation's settings, which the server reads
// at each start.
void StoreListenerPort(int port) {
  TInstallationChanges changes;
  changes.ipPort = port;
  ChangeInstallation(changes);
}

// Whether a child has ended and how (`info`), looked at without reaping it:
// its caller still ends and waits for it.
bool HasEnded(pid_t pid, siginfo_t& info) {
  info = siginfo_t{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

}  // namespace

void KillProgramsOfThisRoot(const std::string& program) {
  const std::vector<pid_t> pids = ProgramsOfThisRoot(program);
  for (const pid_t pid : pids) ::kill(pid, SIGKILL);
  EXPECT_TRUE(Eventually([&] {
    return std::all_of(pids.begin(), pids.end(), ProcessEnded) && ProgramsOfThisRoot(program).empty();
  })) << program << " did not end";
}

void AskToStopAt(const std::string& program, const char* point) {
  const char* file = std::getenv(kTestStopPointFileVariable);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(WriteFileAtomic(file, program + " " + point + "\n"));
}

void AskToStopAtAsWell(const std::string& program, const char* point) {
  const char* file = std::getenv(kTestStopPointFileVariable);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(WriteFileAtomic(std::string(file) + "." + program, program + " " + point + "\n"));
}

bool StoppedAtItsPoint(const std::string& program) {
  for (const pid_t pid : ProgramsOfThisRoot(program)) {
    std::string stat;
    if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", stat)) continue;
    const std::size_t state = stat.rfind(") ");
    if (state != std::string::npos && stat.compare(state + 2, 1, "T") == 0) return true;
  }
  return false;
}

void KillAtStep(const std::string& program, TKillStep step, const TKillCall& call) {
  if (step == TKillStep::BeforeTheJournal) AskToStopAt(program, kStepBeforeJournal);
  if (step == TKillStep::BeforeTheFirstByte) AskToStopAt(program, kStepBeforeFirstByte);
  if (step == TKillStep::AfterTheAnswer) AskToStopAt(program, kStepHostAnswered);
  if (step == TKillStep::AfterTheRow) AskToStopAt(program, kStepRowStored);
  call.Start();
  switch (step) {
    case TKillStep::Idle:
      ASSERT_TRUE(Eventually(call.Answered));
      break;
    case TKillStep::BeforeTheAnswer:
      ASSERT_TRUE(Eventually(call.Sent, std::chrono::seconds(60)));
      break;
    case TKillStep::BeforeTheJournal:
    case TKillStep::BeforeTheFirstByte:
    case TKillStep::AfterTheAnswer:
    case TKillStep::AfterTheRow:
      ASSERT_TRUE(Eventually([&] { return StoppedAtItsPoint(program); }, std::chrono::seconds(60)));
      break;
    case TKillStep::InTheBusyWait: {
      ASSERT_TRUE(Eventually(call.Sent, std::chrono::seconds(60)));
      HeldDatabaseLock lock(call.Database);
      // The outcome is on disk before the wait runs on: the kill loses nothing.
      ASSERT_TRUE(Eventually(call.Spooled, std::chrono::seconds(60)));
      KillProgramsOfThisRoot(program);
      return;
    }
  }
  KillProgramsOfThisRoot(program);
}

int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + Stretched(limit);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Not a child of ours (a service started by the server): gone is enough.
    if (done < 0 && errno == ECHILD && ::kill(pid, 0) != 0) return 0;
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int ConnectWhenListening(int port) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  int fd = Connect(port);
  while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    fd = Connect(port);
  }
  return fd;
}

std::string ReadAll(int fd, std::chrono::milliseconds limit) {
  std::string text;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd one{fd, POLLIN, 0};
    if (::poll(&one, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

std::string Exchange(int port, const std::string& request) {
  const int fd = ConnectWhenListening(port);
  if (fd < 0) return "(no connection)";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  const std::string reply = ReadAll(fd);
  ::close(fd);
  return reply;
}

bool Eventually(const std::function<bool()>& test, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + Stretched(limit);
  while (std::chrono::steady_clock::now() < deadline) {
    if (test()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return test();
}

bool StartKeyServiceProgram(const std::string& output, pid_t& pid) {
  // The service takes a free port itself and tells it in its port file: a
  // port chosen here could go to another test's service before it listens.
  // A service started again on a root whose programs run already takes the
  // port they were told: the one its former run had (free again once it ended).
  const std::string portFile = JoinPath(QuorlenRoot(), "keyservice.port");
  std::string former;
  if (!ReadWholeFile(portFile, former) || former.empty() || former.back() != '\n') former = "0\n";
  former.pop_back();
  (void)::unlink(portFile.c_str());
  pid = Start({BuildDir() + "/tools/keyservice/VURazodiru", "--foreground", "--port", former, "--port-file", portFile},
              output);
  if (pid <= 0) return false;
  // This process's programs, and those it starts, ask that port. A service
  // that ended without telling one (this root's runs already) leaves the
  // port of the one that runs.
  if (const int port = ToldPort(portFile, pid); port > 0) {
    ::setenv(KeyServicePortVariable, std::to_string(port).c_str(), 1);
  }
  // The port file is written once its lock is held: it runs for the programs
  // once it answers on its port as this root's.
  return Eventually([] {
    return IsSecurityServiceRunning() && FindKeyServicePeer().kind == TKeyServicePeer::TKind::ThisRoot;
  });
}

bool StartServerProgram(const std::string& log, const std::string& output, bool waitForStart, pid_t& pid,
                        bool training, const std::string& errors) {
  const auto text = [&] {
    std::string bytes;
    (void)ReadWholeFile(log, bytes);
    return bytes;
  };
  // A start logged by an earlier run does not count.
  const std::size_t logged = text().size();
  std::vector<std::string> argv = {BuildDir() + "/server/shell/QorlnSrv"};
  if (training) argv.emplace_back("/T");
  pid = Start(argv, output, errors);
  if (pid <= 0) return false;
  const auto started = [&] {
    const std::string now = text();
    return now.find("Quorlen Server Started", now.size() < logged ? 0 : logged) != std::string::npos;
  };
  // A server that ended will not log its start: no use waiting the limit out.
  siginfo_t ended{};
  return !waitForStart ||
         (Eventually([&] { return started() || HasEnded(pid, ended); }, kServerStartLimit) && started());
}

int ToldPort(const std::string& portFile, pid_t pid) {
  std::string text;
  siginfo_t ended{};
  const auto told = [&] { return ReadWholeFile(portFile, text) && !text.empty() && text.back() == '\n'; };
  if (!Eventually([&] { return told() || HasEnded(pid, ended); }, kServerStartLimit) || !told()) return 0;
  try {
    return std::stoi(text);
  } catch (const std::exception&) {
    return 0;
  }
}

std::string ProcessState(pid_t pid) {
  siginfo_t info{};
  if (HasEnded(pid, info)) {
    return "the program has ended (" +
           std::string(info.si_code == CLD_EXITED ? "status " : "signal ") + std::to_string(info.si_status) + ")";
  }
  std::string text = "the program runs; its threads (state, kernel wait):";
  std::error_code error;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
    std::string stat;
    std::string wait;
    (void)ReadWholeFile((entry.path() / "stat").string(), stat);
    (void)ReadWholeFile((entry.path() / "wchan").string(), wait);
    const std::size_t state = stat.rfind(") ");
    text += " " + entry.path().filename().string() + " " +
            (state == std::string::npos ? std::string("?") : stat.substr(state + 2, 1)) + " " + wait;
  }
  return text;
}

void StopProgram(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  if (WaitExit(pid, 10s) == -1) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

RealServerTest::RealServerTest() {
  ::setenv(kEventLogFileVariable, root_.File("events.log").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("QUORLEN_IP_READ_TIMEOUT_MS", "400", 1);
  ::setenv(kTestStopPointFileVariable, root_.File("stop-point").c_str(), 1);
  ::setenv(kListenerPortFileVariable, root_.File("server.port").c_str(), 1);
  installation_.ipPort = 0;
}

RealServerTest::~RealServerTest() {
  StopProcesses();
  ::unsetenv(kEventLogFileVariable);
  ::unsetenv("QUORLEN_IP_READ_TIMEOUT_MS");
  ::unsetenv(kTestStopPointFileVariable);
  ::unsetenv(kListenerPortFileVariable);
}

void RealServerTest::StopProcesses() {
  for (pid_t* pid : {&server_, &keyService_}) {
    StopProgram(*pid);
    *pid = -1;
  }
}

void RealServerTest::TearDown() {
  // Scanned once nothing writes below the root any more: what the programs
  // started on it ends too (a key service the server started in the
  // background, link servers waiting out their idle time).
  StopProcesses();
  for (const char* program : {"QorlnSrv", "KdrCom", "FennickCom", "VURazodiru"}) KillProgramsOfThisRoot(program);
  ExpectNoCardNumbers(root_.Path(), pointOfSaleRequests_);
  TempRootTest::TearDown();
}

void RealServerTest::WriteRequest(const std::string& relative, const std::string& bytes) {
  pointOfSaleRequests_.push_back(std::filesystem::path(relative).filename().string());
  root_.Write(relative, bytes);
}

std::string RealServerTest::Program() { return BuildDir() + "/server/shell/QorlnSrv"; }

void RealServerTest::StartKeyService() {
  ASSERT_TRUE(StartKeyServiceProgram(root_.File("keyservice.out"), keyService_)) << root_.Read("keyservice.out");
}

void RealServerTest::StartServer(bool waitForStart) {
  PrepareDefaultInstallation(installation_);
  StartKeyService();
  LaunchServer(waitForStart);
}

void RealServerTest::LaunchServer(bool waitForStart) {
  // The listener takes a free port itself at the first start: one chosen here
  // beforehand could go to another test's program before the server listens.
  // Started again, it takes the port it had (free again once it ended), which
  // the test's clients were told; the installation says which, also for a
  // server that restarts itself.
  const bool tellsPort = installation_.ipPort == 0 || installation_.ipPort == toldPort_;
  if (InstallationExists()) StoreListenerPort(installation_.ipPort);
  const std::string portFile = root_.File("server.port");
  (void)::unlink(portFile.c_str());
  ASSERT_TRUE(StartServerProgram(root_.File("Quorlen/QorlnSrv.log"), root_.File("server.out"), waitForStart, server_,
                                 training_, serverErrors_.empty() ? "" : root_.File(serverErrors_)))
      << Log() << root_.Read("server.out") << ProcessState(server_);
  if (!waitForStart || !tellsPort) return;
  const int port = ToldPort(portFile, server_);
  ASSERT_NE(port, 0) << "the server told no port\n" << Log() << root_.Read("server.out") << ProcessState(server_);
  ASSERT_TRUE(toldPort_ == 0 || port == toldPort_) << "the server took port " << port << ", not " << toldPort_;
  if (toldPort_ != 0) return;
  toldPort_ = installation_.ipPort = port;
  StoreListenerPort(port);
}

void RealServerTest::StartSellingToIpHost(int hostPort, const std::string& kdrcom, int receiveTimeoutMs) {
  const pid_t defaults =
      testing::Start({BuildDir() + "/server/shell/QorlnSrvDefaults", "--ip", "127.0.0.1:" + std::to_string(hostPort),
                      "--ca-bundle", SourceDir() + "/tests/peers/tls/ca.pem"},
                     root_.File("defaults.out"));
  ASSERT_EQ(WaitExit(defaults), 0) << root_.Read("defaults.out");
  if (receiveTimeoutMs != 0) {
    TMemIniFile merchant(MapPath(TwlIniPath));
    merchant.WriteString("IP LINK", "RECEIVETIMEOUT", std::to_string(receiveTimeoutMs));
    ASSERT_TRUE(merchant.UpdateFile());
  }
  const pid_t registration = testing::Start({kdrcom, "/RegServer"}, root_.File("register.out"));
  ASSERT_EQ(WaitExit(registration), 0);
  training_ = false;
  StartKeyService();
  LaunchServer();
}

std::string RealServerTest::Log() const {
  std::string text;
  (void)ReadWholeFile(root_.File("Quorlen/QorlnSrv.log"), text);
  return text;
}

std::string RealServerTest::Answer(const std::string& relative) {
  std::string text;
  EXPECT_TRUE(Eventually([&] { return FileExists(root_.File(relative)); })) << relative;
  (void)ReadWholeFile(root_.File(relative), text);
  return text;
}

}  // namespace quorlen::testing
