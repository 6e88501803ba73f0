// A link program's threads end before its exit releases what they use (the
// objects of its classes, the audit writer, the IP link library and its
// table of entry points, the TLS library). Each program runs as the
// processing server meets it, but started by the test, so that its stop and
// its status are the test's to see; each thread its thread table ends
// before the exit is met at work, the program is let go idle, and it is held
// at the instant its release would begin (the stop point after its threads'
// end): none of those threads runs any more. Both orders of the thread's
// last use and the release: the use done before the end (a late answer
// read and reported), and the release held while the use is still to come
// (a late answer the host has not sent, the keep-alive of a held line).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/com/com_igeneral.h"
#include "common/com/com_iretail.h"
#include "common/store/qv_database.h"
#include "common/system/program_threads.h"
#include "linkservers/link/link_windows.h"
#include "linkservers/support/server_program.h"
#include "platform/clock.h"
#include "platform/local_server/server_connection.h"
#include "platform/local_server/socket_paths.h"
#include "platform/process.h"
#include "platform/system_root.h"
#include "platform/test_stop_point.h"
#include "platform/thread_end.h"
#include "tests/support/build_dir.h"
#include "tests/support/running_key_service.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

// Generous: a bound that only catches a program that never gets there.
constexpr auto kLongWait = 60s;

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kLongWait) {
  const auto end = MonotonicNow() + limit;
  while (!done()) {
    if (MonotonicNow() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class ProgramThreadsEndTest;

// What the program is doing when its end comes, and what the test sees of it.
struct TEndCase {
  const char* name;
  const char* program;
  // The thread met at work before the end (a row of the program's table).
  const char* thread;
  void (*work)(ProgramThreadsEndTest&);
  // Whether a late answer was read before the end (the traffic log says so).
  bool lateAnswerRead;
};

// CTest's names of the cases.
[[maybe_unused]] void PrintTo(const TEndCase& c, std::ostream* out) { *out << c.name; }

class ProgramThreadsEndTest : public testing::TempRootTest, public ::testing::WithParamInterface<TEndCase> {
 public:
  // The first processor's host over IP, with `script`, behind KdrCom's IP
  // line; a call waits about a second for its answer, and a connection
  // given up is read on for a minute.
  void StartIpHost(const std::string& script) {
    host_.emplace(root_.File("ip-host"), script);
    ASSERT_NE(host_->Port(), 0);
    root_.Write("TWL/DezOri.INI",
                "[COMM TYPE]\r\nCOMMTYPEPRIMARY=ip\r\n[MODEM SETTINGS]\r\nDIALATTEMPTS=1\r\n[LOGFILE]\r\nLOG=YES\r\n"
                "[IP DETAILS]\r\nIPTYPE=IPVPN\r\nIPADDRESS=127.0.0.1\r\nIPPort=" +
                    std::to_string(host_->Port()) + "\r\n[IP LINK]\r\nRECEIVETIMEOUT=60000\r\nCABUNDLE=" +
                    testing::SourceDir() + "/tests/peers/tls/ca.pem\r\n");
  }
  // KdrCom started, its link running and an e-check sent; whether the host
  // answered it in time.
  void KdrComECheck(bool answeredInTime) {
    StartProgram();
    ASSERT_EQ(CreateRetailObject("KdrCom.Retail.1", retail_), S_OK);
    ASSERT_EQ(kdrcom::CreateGeneralObject(kdrcom::kGeneralClass, kdrcomGeneral_), S_OK);
    ASSERT_EQ(kdrcomGeneral_->StartServer(), S_OK);
    std::string appCode;
    const HRESULT result = retail_->ECheckVerification("P", 0, "T123456789A987654C1001", "1001", "25.00", "20.00",
                                                       "D", "D98765432", "CA", "MID01", "u1", "u2", "u3", appCode);
    EXPECT_EQ(result == S_OK, answeredInTime) << std::hex << result;
  }
  void FennickComLink() {
    StartProgram();
    ASSERT_EQ(fennickcom::CreateGeneralObject(fennickcom::kGeneralClass, fennickcomGeneral_), S_OK);
    ASSERT_EQ(fennickcomGeneral_->StartServer(), S_OK);
  }
  bool TrafficLogHolds(const std::string& text) const {
    std::string log;
    return ReadWholeFile(root_.File("TWL/txrx.log"), log) && log.find(text) != std::string::npos;
  }

 protected:
  void SetUp() override {
    ::setenv(kIdleDelayVariable, "400", 1);
    ::setenv(kTestStopPointFileVariable, root_.File("stop-point").c_str(), 1);
    // A call is given up a second after its request; nothing dials.
    ::setenv(kLinkWindowsVariable, "carrier=200,enq=200,frame=3000,deadline=600,overhead=200,drop=5000", 1);
    ForceDirectories(root_.File("TWL"));
    ForceDirectories(root_.File("FZ"));
    ForceDirectories(root_.File("Quorlen/History"));
    TQVDatabase(TQVDatabase::GetDatabasePath()).VerifyAndUpgrade();
    service_ = std::make_unique<testing::RunningKeyService>();
  }
  void TearDown() override {
    retail_.reset();
    kdrcomGeneral_.reset();
    fennickcomGeneral_.reset();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    host_.reset();
    service_.reset();
    for (const char* variable : {kIdleDelayVariable, kTestStopPointFileVariable, kLinkWindowsVariable}) {
      ::unsetenv(variable);
    }
    TempRootTest::TearDown();
  }

  // The program of the case, registered and started by the test; its
  // clients then find it serving.
  void StartProgram() {
    const std::string program = GetParam().program;
    const std::string path = program == "KdrCom" ? QUORLEN_KDRCOM_PATH : QUORLEN_FENNICKCOM_PATH;
    ASSERT_EQ(WaitForProcess(SpawnProcess({path, "/RegServer"}, "", error_)), 0);
    pid_ = SpawnProcess({path}, "", error_);
    ASSERT_GT(pid_, 0);
    // Serving once its socket answers: a client then finds it, and starts no second copy.
    ASSERT_TRUE(WaitUntil([&] {
      std::shared_ptr<TServerConnection> connection;
      return TServerConnection::Connect(LocalServerSocketPath(program), connection) ==
             TServerConnection::TConnectResult::Connected;
    }));
  }
  bool Working(const char* thread) const {
    const std::vector<std::string> names = ThreadNamesOf(pid_);
    return std::find(names.begin(), names.end(), thread) != names.end();
  }
  // Every object let go: the program ends its threads after its idle delay
  // and stops there, before it releases anything. Its threads then.
  std::optional<std::vector<std::string>> ThreadsAtTheRelease() {
    root_.Write("stop-point", std::string(GetParam().program) + " " + kStepThreadsEnded);
    retail_.reset();
    kdrcomGeneral_.reset();
    fennickcomGeneral_.reset();
    int status = 0;
    const bool stopped = WaitUntil([&] {
      return ::waitpid(pid_, &status, WNOHANG | WUNTRACED) == pid_ && WIFSTOPPED(status);
    });
    if (!stopped) return std::nullopt;
    return ThreadNamesOf(pid_);
  }
  // Let go from its stop: its status once it has ended.
  int ExitStatus() {
    ::kill(pid_, SIGCONT);
    int status = 0;
    const bool ended = WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
    pid_ = -1;
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::unique_ptr<testing::RunningKeyService> service_;
  std::optional<testing::TarnwellIpHost> host_;
  std::shared_ptr<IRetail> retail_;
  std::shared_ptr<kdrcom::IGeneral> kdrcomGeneral_;
  std::shared_ptr<fennickcom::IGeneral> fennickcomGeneral_;
  pid_t pid_ = -1;
  int error_ = 0;
};

const TEndCase kEndCases[] = {
    {"HeldIpLineKeptAlive", "KdrCom", kHostLinkThread,
     [](ProgramThreadsEndTest& t) {
       // Approved: the line is held and its keep-alive polled on every pass.
       t.StartIpHost(R"({"default": "HDR0123456789ABCAUTH NUM 778899"})");
       t.KdrComECheck(true);
     },
     false},
    {"LateAnswerReadBeforeTheEnd", "KdrCom", kLateAnswerThread,
     [](ProgramThreadsEndTest& t) {
       // Given up a second after it went; the host answers it seconds later.
       t.StartIpHost(R"({"default": "HDR0123456789ABCAUTH NUM 778899", "slow": 6})");
       t.KdrComECheck(false);
     },
     true},
    {"LateAnswerStillAwaitedAtTheEnd", "KdrCom", kLateAnswerThread,
     [](ProgramThreadsEndTest& t) {
       t.StartIpHost(R"({"default": "HDR0123456789ABCAUTH NUM 778899", "slow": 600})");
       t.KdrComECheck(false);
     },
     false},
    {"GiftLinkIdle", "FennickCom", kHostLinkThread, [](ProgramThreadsEndTest& t) { t.FennickComLink(); }, false},
};

TEST_P(ProgramThreadsEndTest, NoThreadOfItsTableRunsWhenItsReleaseBegins) {
  const TEndCase& c = GetParam();
  c.work(*this);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitUntil([&] { return Working(c.thread); })) << c.thread << " never ran";
  if (c.lateAnswerRead) {
    EXPECT_TRUE(WaitUntil([&] {
      return TrafficLogHolds("AN ANSWER CAME AFTER ITS CALL HAD ENDED, ON THE CONNECTION GIVEN UP...");
    }));
  }
  const std::optional<std::vector<std::string>> running = ThreadsAtTheRelease();
  ASSERT_TRUE(running.has_value()) << "it never reached the end of its threads";
  for (const TProgramThreadRow& row : kProgramThreads) {
    if (row.program != std::string(c.program) || row.end != TThreadEnd::BeforeExit) continue;
    EXPECT_EQ(std::count(running->begin(), running->end(), row.name), 0) << row.name;
  }
  EXPECT_EQ(ExitStatus(), 0);
  if (!c.lateAnswerRead && host_) {
    // Nothing was read late behind the end.
    EXPECT_FALSE(TrafficLogHolds("AN ANSWER CAME AFTER ITS CALL HAD ENDED"));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryThreadEndedBeforeTheExit, ProgramThreadsEndTest, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<TEndCase>& info) { return info.param.name; });

// Each thread a link program ends before its exit is met at work above: a
// row added without its case fails here.
TEST(ProgramThreadsTableTest, EveryThreadEndedBeforeTheExitHasItsCase) {
  for (const TProgramThreadRow& row : kProgramThreads) {
    if (row.end != TThreadEnd::BeforeExit) continue;
    const bool met = std::any_of(std::begin(kEndCases), std::end(kEndCases), [&](const TEndCase& c) {
      return std::string(c.program) == row.program && std::string(c.thread) == row.name;
    });
    EXPECT_TRUE(met) << row.program << ": " << row.name;
  }
}

}  // namespace
}  // namespace quorlen
