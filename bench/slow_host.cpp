// Answers behind a slow host: the real QorlnSrv selling through KdrCom over
// TLS to the first processor's simulated host (tests/peers/tarnwell_host.py),
// which takes a second for each call (a fifth in short mode). Ten request
// files renamed into the merchant folder at once: each answer must be in
// place as soon as its own call is done and stored, so the first comes after
// about one call, not after all ten. The baseline is a lone request through
// the same server and host in the same run: one call and what the server
// adds to it. Every answer must approve an even amount and decline an odd
// one, as the host does; one missing is a mismatch.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_run.h"
#include "bench/bench_server.h"
#include "bench/request_files.h"
#include "platform/fd_io.h"
#include "platform/system_root.h"
#include "tests/support/build_dir.h"
#include "tests/support/real_server.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/temp_root.h"

namespace quorlen::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kAnswerLimit = 120s;

// The server on a root prepared for the first processor's IP link to the host.
class TSlowHostServer {
 public:
  TSlowHostServer(const testing::TempRoot& root, double callSeconds)
      : keyService_(root),
        host_(root.File("ip-host"), fmt::format(R"({{"tls": "host", "slow": {}}})", callSeconds)) {
    if (host_.Port() == 0) throw std::runtime_error("the simulated host did not start");
    const pid_t defaults = testing::Start(
        {testing::BuildDir() + "/server/shell/QorlnSrvDefaults", "--ip", "127.0.0.1:" + std::to_string(host_.Port()), "--ca-bundle",
         testing::SourceDir() + "/tests/peers/tls/ca.pem"},
        root.File("defaults.out"));
    if (testing::WaitExit(defaults) != 0) throw std::runtime_error("QorlnSrvDefaults: " + root.Read("defaults.out"));
    // No request comes over TCP here: the listener takes any free port.
    TInstallationChanges listener;
    listener.ipPort = 0;
    ChangeInstallation(listener);
    const pid_t registration = testing::Start({QUORLEN_KDRCOM_PATH, "/RegServer"}, root.File("register.out"));
    if (testing::WaitExit(registration) != 0) throw std::runtime_error("KdrCom /RegServer: " + root.Read("register.out"));
    if (!testing::StartServerProgram(root.File("Quorlen/QorlnSrv.log"), root.File("server.out"), true, pid_, false)) {
      testing::StopProgram(pid_);
      throw std::runtime_error("QorlnSrv did not start: " + root.Read("server.out") +
                               root.Read("Quorlen/QorlnSrv.log"));
    }
    folder_ = MapPath(TDefaultInstallation{}.merchantFolder);
  }
  ~TSlowHostServer() { testing::StopProgram(pid_); }
  TSlowHostServer(const TSlowHostServer&) = delete;
  TSlowHostServer& operator=(const TSlowHostServer&) = delete;

  const std::string& Folder() const { return folder_; }

 private:
  TBenchKeyService keyService_;
  testing::TarnwellIpHost host_;
  pid_t pid_ = -1;
  std::string folder_;
};

// The requests renamed into place at once (request `dropped` deleted right
// after, under --fault); the time from then until each answer was in place,
// in the order they came. Each answer is checked.
std::vector<std::chrono::nanoseconds> AnswerTimes(const std::string& folder, const TRequests& requests,
                                                  std::size_t dropped) {
  WriteTemporaries(folder, requests);
  const std::size_t count = requests.names.size();
  const auto begin = Clock::now();
  for (std::size_t i = 0; i < count; ++i) Submit(folder, requests, i, i == dropped);
  std::vector<bool> answered(count, false);
  std::vector<std::chrono::nanoseconds> times;
  while (times.size() < count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (answered[i]) continue;
      const std::string answer = PathOf(folder, requests.names[i], ".ans");
      std::string text;
      if (ReadWholeFile(answer, text)) {
        times.push_back(Clock::now() - begin);
        answered[i] = true;
        // The host approves an even amount and declines an odd one, as training mode does.
        const bool approval = requests.answers[i].rfind("\"Y", 0) == 0;
        if (text.rfind(approval ? "\"Y" : "\"N", 0) != 0) {
          throw EBenchMismatch(fmt::format("{}: answer \"{}\", not {}", answer, text, approval ? "an approval" : "a decline"));
        }
        ::unlink(answer.c_str());
        continue;
      }
      bool left = false;
      for (const char* extension : {".req", ".hld", ".qvh"}) left = left || Exists(PathOf(folder, requests.names[i], extension));
      // The whole answer waits under a hidden name while the hold file goes.
      left = left || Exists(PathOf(folder, "." + requests.names[i], ".ans.qvh"));
      if (!left && !ReadWholeFile(answer, text)) {
        throw EBenchMismatch(fmt::format("request {} of {} ({}.req) has no answer, and no file of it is left", i + 1,
                                         count, requests.names[i]));
      }
    }
    if (Clock::now() - begin > kAnswerLimit) {
      throw EBenchMismatch(fmt::format("{} of {} requests answered within {} s", times.size(), count,
                                       kAnswerLimit.count()));
    }
    std::this_thread::sleep_for(1ms);
  }
  return times;
}

void Measure(const TBenchOptions& options, TBenchReport& report) {
  const double call = options.shortRun ? 0.2 : 1.0;
  constexpr int kFiles = 10;
  testing::TempRoot root;
  TSlowHostServer server(root, call);
  const std::string& folder = server.Folder();
  // The link's first call opens it: not the one measured.
  (void)AnswerTimes(folder, MakeRequests(1, options.seed, "W"), SIZE_MAX);
  const auto lone = AnswerTimes(folder, MakeRequests(1, options.seed, "L"), SIZE_MAX).front();
  const auto times = AnswerTimes(folder, MakeRequests(kFiles, options.seed, "H"), options.fault ? kFiles / 2 : SIZE_MAX);
  std::chrono::nanoseconds widest{0};
  for (std::size_t i = 1; i < times.size(); ++i) widest = std::max(widest, times[i] - times[i - 1]);
  report.Add("host_call_s", "the simulated host's time per call", call, "s");
  report.Add("lone_s", "a lone request file: rename to answer in place", Seconds(lone), "s");
  report.Add("first_s", fmt::format("{} files at once: the first answer", kFiles), Seconds(times.front()), "s");
  report.Add("last_s", fmt::format("{} files at once: the last answer", kFiles), Seconds(times.back()), "s");
  report.Add("widest_gap_s", "widest gap between two answers", Seconds(widest), "s");
  report.SetRatio("first_vs_lone", "slowhost: first of ten answers / a lone request (goal about 1)",
                  Seconds(times.front()) / Seconds(lone));
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) { return quorlen::bench::RunBenchmark(argc, argv, "slowhost", quorlen::bench::Measure); }
