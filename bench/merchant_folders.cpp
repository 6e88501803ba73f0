// Many merchants: the real QorlnSrv (training mode) with 1000 merchants, each
// with a transaction folder of its own. Its processor time while idle, per
// second; 1000 requests spread one per folder against the same number into
// one folder, each batch renamed into place at once and timed until every
// answer has been read; and what a request costs against a server with one
// merchant in the same run (1000 requests into its folder, and lone requests
// 0.1 s apart). Every answer is checked.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_run.h"
#include "bench/bench_server.h"
#include "bench/process_stats.h"
#include "bench/request_files.h"
#include "tests/support/temp_root.h"

namespace quorlen::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Request i goes into the folder of merchant folderOf[i]; all are renamed
// into place at once (one dropped under --fault), then the answers are read
// in order. The time from the first rename to the last answer read.
std::chrono::nanoseconds Drain(const TBenchServer& server, const TRequests& requests,
                               const std::vector<int>& folderOf, bool fault) {
  const std::size_t count = requests.names.size();
  for (std::size_t i = 0; i < count; ++i) WriteTemporaries(server.MerchantFolder(folderOf[i]), OneRequest(requests, i));
  const std::size_t dropped = fault ? count / 2 : count;
  const auto begin = Clock::now();
  for (std::size_t i = 0; i < count; ++i) Submit(server.MerchantFolder(folderOf[i]), requests, i, i == dropped);
  for (std::size_t i = 0; i < count; ++i) ReadAnswers(server.MerchantFolder(folderOf[i]), OneRequest(requests, i));
  return Clock::now() - begin;
}

// Lone requests into the first folder, `gap` apart, each timed from its
// rename until its answer was read.
std::vector<std::chrono::nanoseconds> Lone(const TBenchServer& server, const TRequests& requests,
                                           std::chrono::milliseconds gap) {
  const std::string folder = server.MerchantFolder();
  WriteTemporaries(folder, requests);
  std::vector<std::chrono::nanoseconds> latencies;
  for (std::size_t i = 0; i < requests.names.size(); ++i) {
    std::this_thread::sleep_for(gap);
    const TRequests one = OneRequest(requests, i);
    const auto begin = Clock::now();
    Submit(folder, one, 0);
    ReadAnswers(folder, one);
    latencies.push_back(Clock::now() - begin);
  }
  return latencies;
}

// What a request costs the server with `merchants` merchants: the rate of
// `count` requests into the first folder, and lone requests 0.1 s apart.
struct TPerRequest {
  double rate = 0;
  double loneP50Ms = 0;
};

TPerRequest PerRequest(const TBenchServer& server, int count, int lone, uint64_t seed) {
  std::vector<int> firstFolder(static_cast<std::size_t>(count));
  const double rate = count / Seconds(Drain(server, MakeRequests(count, seed, "O"), firstFolder, false));
  const auto latencies = Lone(server, MakeRequests(lone, seed + 2, "L"), std::chrono::milliseconds(100));
  return {rate, PercentileMs(latencies, 50)};
}

void Measure(const TBenchOptions& options, TBenchReport& report) {
  const int merchants = options.shortRun ? 50 : 1000;
  const int lone = options.shortRun ? 3 : 20;
  const auto idle = options.shortRun ? std::chrono::seconds(2) : std::chrono::seconds(10);
  testing::TempRoot root;
  TPerRequest single;
  {
    TBenchServer server(root);
    WaitForATick(server.MerchantFolder());
    single = PerRequest(server, merchants, lone, options.seed);
  }
  TBenchServer server(root, merchants);
  WaitForATick(server.MerchantFolder());

  const auto idleBegin = ProcessCpuTime(server.Pid());
  std::this_thread::sleep_for(idle);
  const double idleTickMs = Milliseconds(ProcessCpuTime(server.Pid()) - idleBegin) / idle.count();

  const TPerRequest many = PerRequest(server, merchants, lone, options.seed);
  const TRequests spread = MakeRequests(merchants, options.seed + 1, "S");
  std::vector<int> folderOf(static_cast<std::size_t>(merchants));
  for (int i = 0; i < merchants; ++i) folderOf[static_cast<std::size_t>(i)] = i;
  const double spreadRate = merchants / Seconds(Drain(server, spread, folderOf, options.fault));

  const std::string at = fmt::format(" ({} merchant folders)", merchants);
  report.Add("idle_tick_cpu_ms", "QorlnSrv: processor time per idle second" + at, idleTickMs, "ms");
  report.Add("single_rate", fmt::format("QorlnSrv: {} requests, 1 merchant", merchants), single.rate, "requests/s");
  report.Add("one_folder_rate", fmt::format("QorlnSrv: {} requests into one folder", merchants) + at, many.rate,
             "requests/s");
  report.Add("spread_rate", fmt::format("QorlnSrv: {} requests, one per folder", merchants) + at, spreadRate,
             "requests/s");
  report.Add("request_cost_vs_single", "time per request: many merchants / 1 merchant", single.rate / many.rate, "x");
  report.Add("single_lone_p50_ms", "lone request 0.1 s apart, 1 merchant: p50", single.loneP50Ms, "ms");
  report.Add("lone_p50_ms", "lone request 0.1 s apart: p50" + at, many.loneP50Ms, "ms");
  report.Add("lone_vs_single", "lone request p50: many merchants / 1 merchant", many.loneP50Ms / single.loneP50Ms,
             "x");
  report.SetRatio("spread_vs_one_folder", "merchants: spread rate / one-folder rate", spreadRate / many.rate);
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) {
  return quorlen::bench::RunBenchmark(argc, argv, "merchants", quorlen::bench::Measure);
}
