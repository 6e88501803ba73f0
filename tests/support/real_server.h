#pragma once
// The real QorlnSrv and its key service, started as programs on a system root
// of the test's own, and the plain socket client that talks to its listener.
// Shared by the end-to-end tests of the server.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "server/installation/default_installation.h"
#include "tests/support/build_dir.h"
#include "tests/support/temp_root.h"

namespace quorlen::testing {


// Starts a program with its standard output and error appended to a file;
// -1 when it cannot be started.
pid_t Start(const std::vector<std::string>& argv, const std::string& output);
// The same with its standard error appended to a file of its own (`errors`;
// empty: to `output` too).
pid_t Start(const std::vector<std::string>& argv, const std::string& output, const std::string& errors);

// The exit code, or -1 when the process did not end in time (or died of a signal).
int WaitExit(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(60));

// The running processes of a program (by its file name) started on the
// current system root; zombies left out.
std::vector<pid_t> ProgramsOfThisRoot(const std::string& program);
// Kills them outright (SIGKILL), as a crash would, and waits until each has gone.
void KillProgramsOfThisRoot(const std::string& program);
// Asks the program to stop itself the next time it passes the point
// (test_stop_point.h), through the file the test's programs are told of.
void AskToStopAt(const std::string& program, const char* point);
// The same, beside a stop already asked of another program (through the
// program's own file): both stop, in whichever order they reach their points.
void AskToStopAtAsWell(const std::string& program, const char* point);
// Whether a process of the program on this root has stopped (at its point).
bool StoppedAtItsPoint(const std::string& program);

// The steps of a link server's call at which a test ends it.
enum class TKillStep { Idle, BeforeTheJournal, BeforeTheFirstByte, BeforeTheAnswer, AfterTheAnswer, InTheBusyWait, AfterTheRow };

// What KillAtStep needs of the test's call.
struct TKillCall {
  std::function<void()> Start;     // sends the request that makes the call
  std::function<bool()> Sent;      // the host has the call's request
  std::function<bool()> Answered;  // the point of sale has its answer
  std::function<bool()> Spooled;   // the call's outcome waits in the link server's spool
  std::string Database;            // held locked for the busy wait
};

// Makes the call and ends the program (SIGKILL, as a crash does) at the
// step: idle once the call has been answered; with the request read and
// journalled but none of it sent, at that stop point; before the answer once the host
// has the request (the host answers slowly); after the answer before its row,
// and after the row before the caller hears of it, at those stop points; in
// the busy wait once the outcome is spooled under a held database lock (the
// host answers a moment late, so that the lock is held first).
void KillAtStep(const std::string& program, TKillStep step, const TKillCall& call);

// A connection to the loopback port; -1 when nobody listens.
int Connect(int port);
// The listener opens just after the start is logged; a client tries again for a moment.
int ConnectWhenListening(int port);
// What the peer sends until it closes or the time is up.
std::string ReadAll(int fd, std::chrono::milliseconds limit = std::chrono::seconds(10));
// One request on a connection of its own, and the whole reply.
std::string Exchange(int port, const std::string& request);

// The sanitizer build runs every program several times slower; its test
// runner stretches the waits (QUORLEN_TEST_WAIT_SCALE) instead of each test.
// A limit of a test, stretched so.
std::chrono::milliseconds Stretched(std::chrono::milliseconds limit);

// Whether the test becomes true within the limit, asked in short steps.
bool Eventually(const std::function<bool()>& test, std::chrono::milliseconds limit = std::chrono::seconds(60));
// How long a server start may take, the key service it starts included: on a
// machine whose every core is busy a start has taken over 15 s.
inline constexpr std::chrono::seconds kServerStartLimit{60};

// The programs themselves, for the tests and the benchmarks alike. Each start
// gives the process in `pid` as soon as it runs (for the caller to end) and
// answers whether it came up.
// The key service on a free port it takes itself, told back through its port
// file and then named in $QUORLEN_KEY_SERVICE_PORT for this process and the
// programs it starts, until it answers.
bool StartKeyServiceProgram(const std::string& output, pid_t& pid);
// QorlnSrv in training mode on the installation of the current system root;
// with `waitForStart`, until `log` (its log file) shows a start logged after
// the bytes it held before.
// `training` false starts it with the processors of its installation;
// `errors` names a file of its own for its standard error.
bool StartServerProgram(const std::string& log, const std::string& output, bool waitForStart, pid_t& pid,
                        bool training = true, const std::string& errors = "");
// The port a started program (the server, the key service) tells in its port
// file once it listens; 0 when it ends first or does not tell it within the
// start limit.
int ToldPort(const std::string& portFile, pid_t pid);
// What a started program is doing, for a test whose wait for it ran out: its
// exit when it has ended, else the state and kernel wait of each thread.
std::string ProcessState(pid_t pid);
// SIGTERM, and SIGKILL when the process has not ended within 10 s.
void StopProgram(pid_t pid);

// A test with the real server: headless, training mode, the event log in a
// file of the root ("events.log"), the listener on a free port it takes
// itself at its first start and keeps across the test's restarts. Every test
// ends with the server and its key service stopped and the card-number scan
// of its system root (card_number_scan.h).
class RealServerTest : public TempRootTest {
 protected:
  RealServerTest();
  ~RealServerTest() override;
  void TearDown() override;

  static std::string Program();

  void StartKeyService();
  // Installs, starts the key service and the server, and waits until it runs.
  void StartServer(bool waitForStart = true);
  // Installs for the first processor over its IP link (QorlnSrvDefaults) to a
  // simulated host on `hostPort` (TLS, the tests' CA), registers the link
  // server `kdrcom`, and starts the key service and the server selling
  // through them. `receiveTimeoutMs` (when not 0) is the link's wait for an
  // answer, for a test whose host holds a call while it works.
  void StartSellingToIpHost(int hostPort, const std::string& kdrcom, int receiveTimeoutMs = 0);
  // Starts the server alone on the installation and key service already there.
  // With `waitForStart`, also until the listener has told its port, unless the
  // test gave the installation a port of its own.
  void LaunchServer(bool waitForStart = true);

  // The server's log file.
  std::string Log() const;
  bool Eventually(const std::function<bool()>& test,
                  std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return testing::Eventually(test, limit);
  }
  // The answer file once it is there.
  std::string Answer(const std::string& relative);

  // The listener's port once the server has told it (0 before), or the one
  // the test gave the installation.
  int Port() const { return installation_.ipPort; }

  // Writes a request file below the root as the point of sale does; the scan
  // at the end does not read it (nor its hold file, nor where it was moved).
  void WriteRequest(const std::string& relative, const std::string& bytes);
  // Ends the server and the key service the test started.
  void StopProcesses();

  // Its port 0 until the first start tells the port the listener took.
  TDefaultInstallation installation_;
  pid_t server_ = -1;
  // False: the server answers through the processors its installation names.
  bool training_ = true;
  // Non-empty: the file of the root that takes the server's standard error,
  // apart from its standard output ("server.out").
  std::string serverErrors_;
  pid_t keyService_ = -1;
  // The names of the request files the test wrote as the point of sale.
  std::vector<std::string> pointOfSaleRequests_;

 private:
  // The port the listener took at the first start, 0 before.
  int toldPort_ = 0;
};

}  // namespace quorlen::testing
