// Idle programs: the real QorlnSrv, KdrCom and FennickCom of the simulated
// store (scripts/run-default-server.sh --sim: the first processor's host and
// the gift-card host behind the simulated modem), each after a sale of its
// own (a card sale, a gift balance inquiry), then left idle with their lines
// held as a store's are between sales; beside them, in the same window, a
// bare program that wakes once a second and does nothing else
// (bench_bare_idle). Each one's processor time and wake-ups (voluntary
// context switches, every thread) per second; each program's processor time
// over the bare one's (goal at most 2). Both sales must be approved.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_report.h"
#include "bench/bench_run.h"
#include "bench/process_stats.h"
#include "platform/system_root.h"
#include "tests/support/build_dir.h"
#include "tests/support/real_server.h"
#include "tests/support/temp_root.h"

namespace quorlen::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kStartLimit = 180s;
constexpr auto kAnswerLimit = 180s;

struct TSale {
  const char* name;
  const char* line;
};
// A card sale the first processor's host approves (an even amount) and a
// gift card's balance inquiry the gift-card host approves.
const TSale kSales[] = {
    {"IDLECARD", "C1,CLERK1,1001,4111111111111111,3012,24.00,55555,1 MAIN ST,123"},
    {"IDLEGIFT", "GCBALANCE,6035710001234,M,,,QUORLEN"},
};

bool WaitFor(const std::function<bool()>& test, std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (test()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return test();
}

std::string Read(const std::string& path) {
  std::string text;
  return ReadWholeFile(path, text) ? text : std::string();
}

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  if (fd >= 0) ::close(fd);
  if (!bound) throw std::runtime_error("no free port");
  return ntohs(address.sin_port);
}

// The simulated store on `root`: started in the constructor, ended the
// orderly way (QorlnSrv /SHUTDOWN, which ends the script and its peers).
class TSimulatedStore {
 public:
  explicit TSimulatedStore(const testing::TempRoot& root) : root_(root) {
    // The listener on a port free now (the installation names one of its
    // own); the key service on any free port, told to the server.
    ::setenv("QUORLEN_IPPORT", std::to_string(FreePort()).c_str(), 1);
    ::setenv("QUORLEN_KEY_SERVICE_PORT", "0", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    script_ = testing::Start({testing::SourceDir() + "/scripts/run-default-server.sh", "--sim", testing::BuildDir()},
                             root.File("store.out"));
    // A request file found at the server's start is one left from a last run,
    // set aside: the sales go once the server has started.
    if (script_ < 0 || !WaitFor([&] { return Read(root.File("Quorlen/QorlnSrv.log")).find("Quorlen Server Started") != std::string::npos; },
                                kStartLimit)) {
      Stop();
      throw std::runtime_error("the simulated store did not start: " + Read(root.File("store.out")));
    }
  }
  ~TSimulatedStore() { Stop(); }
  TSimulatedStore(const TSimulatedStore&) = delete;
  TSimulatedStore& operator=(const TSimulatedStore&) = delete;

  std::string Folder() const { return root_.File("Quorlen/Transactions/Merchant1"); }

 private:
  void Stop() {
    if (script_ < 0) return;
    const pid_t stop = testing::Start({testing::BuildDir() + "/lib/quorlen/QorlnSrv", "/SHUTDOWN"}, root_.File("stop.out"));
    (void)testing::WaitExit(stop, 120s);
    if (testing::WaitExit(script_, 120s) < 0) ::kill(script_, SIGKILL);
    script_ = -1;
  }

  const testing::TempRoot& root_;
  pid_t script_ = -1;
};

struct TIdleFigures {
  double cpuMsPerSecond = 0;
  double wakesPerSecond = 0;
};

struct TIdleProgram {
  std::string name;
  pid_t pid;
  std::chrono::nanoseconds cpu{};
  long long wakes = 0;
};

void Measure(const TBenchOptions& options, TBenchReport& report) {
  const auto window = options.shortRun ? 5s : 30s;
  testing::TempRoot root;
  TSimulatedStore store(root);
  const std::size_t sold = options.fault ? 1 : std::size(kSales);
  for (std::size_t i = 0; i < sold; ++i) {
    const std::string temporary = JoinPath(store.Folder(), std::string(kSales[i].name) + ".tmp");
    if (!WriteFileAtomic(temporary, std::string(kSales[i].line) + "\r\n")) throw std::runtime_error("cannot write " + temporary);
    if (::rename(temporary.c_str(), JoinPath(store.Folder(), std::string(kSales[i].name) + ".req").c_str()) != 0) {
      throw std::runtime_error("cannot place " + temporary);
    }
  }
  for (std::size_t i = 0; i < std::size(kSales); ++i) {
    const std::string answer = JoinPath(store.Folder(), std::string(kSales[i].name) + ".ans");
    if (!WaitFor([&] { return FileExists(answer); }, i < sold ? kAnswerLimit : 1s)) {
      throw EBenchMismatch(fmt::format("sale {} of {} ({}.req) has no answer", i + 1, std::size(kSales), kSales[i].name));
    }
    const std::string text = Read(answer);
    if (text.rfind("\"Y", 0) != 0) {
      throw EBenchMismatch(fmt::format("sale {} of {} ({}.req) was not approved: {}", i + 1, std::size(kSales),
                                       kSales[i].name, text));
    }
  }

  std::vector<TIdleProgram> programs;
  for (const char* name : {"QorlnSrv", "KdrCom", "FennickCom"}) {
    const std::vector<pid_t> pids = testing::ProgramsOfThisRoot(name);
    if (pids.size() != 1) throw std::runtime_error(fmt::format("{} of this root: {} processes", name, pids.size()));
    programs.push_back({name, pids.front()});
  }
  const pid_t bare = testing::Start({testing::BuildDir() + "/bench/bench_bare_idle"}, root.File("bare.out"));
  if (bare < 0) throw std::runtime_error("the bare program did not start");
  programs.push_back({"bare", bare});
  // The programs settle from their sales (and the bare one from its start)
  // before the window opens.
  std::this_thread::sleep_for(2s);
  for (TIdleProgram& program : programs) {
    program.cpu = ProcessCpuTime(program.pid);
    program.wakes = VoluntarySwitches(program.pid);
  }
  const auto begin = Clock::now();
  std::this_thread::sleep_for(window);
  std::vector<TIdleFigures> figures;
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  for (const TIdleProgram& program : programs) {
    figures.push_back({std::chrono::duration<double, std::milli>(ProcessCpuTime(program.pid) - program.cpu).count() / seconds,
                       static_cast<double>(VoluntarySwitches(program.pid) - program.wakes) / seconds});
  }
  ::kill(bare, SIGKILL);
  (void)testing::WaitExit(bare, 10s);

  const double bareCpu = std::max(figures.back().cpuMsPerSecond, 1e-3);
  double worst = 0;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const std::string& name = programs[i].name;
    report.Add(name + "_idle_cpu_ms", name + ": processor time per idle second", figures[i].cpuMsPerSecond, "ms");
    report.Add(name + "_idle_wakes", name + ": wake-ups per idle second (all threads)", figures[i].wakesPerSecond, "/s");
    if (name == "bare") continue;
    const double ratio = figures[i].cpuMsPerSecond / bareCpu;
    report.Add(name + "_vs_bare", name + ": idle processor time / bare program's (goal at most 2)", ratio, "x");
    worst = std::max(worst, ratio);
  }
  report.SetRatio("idle_vs_bare", "idle: the busiest program's idle processor time / bare program's (goal at most 2)",
                  worst);
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) {
  return quorlen::bench::RunBenchmark(argc, argv, "idle", quorlen::bench::Measure);
}
