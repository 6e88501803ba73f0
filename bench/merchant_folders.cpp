// Many merchants: the real QorlnSrv (training mode) with 1000 merchants, each
// with a transaction folder of its own. Its processor time while idle, per
// second; 1000 requests spread one per folder against the same number into
// one folder, each batch renamed into place at once and timed until every
// answer has been read; and what a request costs against a server with one
// merchant, running beside it (1000 requests into its folder, and lone
// requests 0.1 s apart, to each server in turn). Every answer is checked.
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

// Lone requests into the first folder of each server in turn, `gap` apart,
// each timed from its rename until its answer was read: the servers meet the
// machine alike, whatever else it is doing meanwhile. The p50 of each.
std::vector<double> LoneInTurn(const std::vector<const TBenchServer*>& servers, const TRequests& requests,
                               std::chrono::milliseconds gap) {
  for (const TBenchServer* server : servers) WriteTemporaries(server->MerchantFolder(), requests);
  std::vector<std::vector<std::chrono::nanoseconds>> latencies(servers.size());
  for (std::size_t i = 0; i < requests.names.size(); ++i) {
    const TRequests one = OneRequest(requests, i);
    for (std::size_t s = 0; s < servers.size(); ++s) {
      std::this_thread::sleep_for(gap);
      const std::string folder = servers[s]->MerchantFolder();
      const auto begin = Clock::now();
      Submit(folder, one, 0);
      ReadAnswers(folder, one);
      latencies[s].push_back(Clock::now() - begin);
    }
  }
  std::vector<double> p50s;
  for (const auto& each : latencies) p50s.push_back(PercentileMs(each, 50));
  return p50s;
}

// The rate of `count` requests into the server's first folder.
double OneFolderRate(const TBenchServer& server, int count, uint64_t seed) {
  std::vector<int> firstFolder(static_cast<std::size_t>(count));
  return count / Seconds(Drain(server, MakeRequests(count, seed, "O"), firstFolder, false));
}

void Measure(const TBenchOptions& options, TBenchReport& report) {
  const int merchants = options.shortRun ? 50 : 1000;
  const int lone = options.shortRun ? 3 : 20;
  const auto idle = options.shortRun ? std::chrono::seconds(2) : std::chrono::seconds(10);
  // Each server on a root of its own; the second root is the one in force
  // from its making on.
  testing::TempRoot singleRoot;
  TBenchServer single(singleRoot);
  WaitForATick(single.MerchantFolder());
  testing::TempRoot root;
  TBenchServer server(root, merchants);
  WaitForATick(server.MerchantFolder());

  const auto idleBegin = ProcessCpuTime(server.Pid());
  std::this_thread::sleep_for(idle);
  const double idleTickMs = Milliseconds(ProcessCpuTime(server.Pid()) - idleBegin) / idle.count();

  const double singleRate = OneFolderRate(single, merchants, options.seed);
  const double manyRate = OneFolderRate(server, merchants, options.seed);
  const std::vector<double> loneP50 =
      LoneInTurn({&single, &server}, MakeRequests(lone, options.seed + 2, "L"), std::chrono::milliseconds(100));
  const TRequests spread = MakeRequests(merchants, options.seed + 1, "S");
  std::vector<int> folderOf(static_cast<std::size_t>(merchants));
  for (int i = 0; i < merchants; ++i) folderOf[static_cast<std::size_t>(i)] = i;
  const double spreadRate = merchants / Seconds(Drain(server, spread, folderOf, options.fault));

  const std::string at = fmt::format(" ({} merchant folders)", merchants);
  report.Add("idle_tick_cpu_ms", "QorlnSrv: processor time per idle second" + at, idleTickMs, "ms");
  report.Add("single_rate", fmt::format("QorlnSrv: {} requests, 1 merchant", merchants), singleRate, "requests/s");
  report.Add("one_folder_rate", fmt::format("QorlnSrv: {} requests into one folder", merchants) + at, manyRate,
             "requests/s");
  report.Add("spread_rate", fmt::format("QorlnSrv: {} requests, one per folder", merchants) + at, spreadRate,
             "requests/s");
  report.Add("request_cost_vs_single", "time per request: many merchants / 1 merchant", singleRate / manyRate, "x");
  report.Add("single_lone_p50_ms", "lone request 0.1 s apart, 1 merchant: p50", loneP50[0], "ms");
  report.Add("lone_p50_ms", "lone request 0.1 s apart: p50" + at, loneP50[1], "ms");
  report.Add("lone_vs_single", "lone request p50: many merchants / 1 merchant", loneP50[1] / loneP50[0],
             "x");
  report.SetRatio("spread_vs_one_folder", "merchants: spread rate / one-folder rate", spreadRate / manyRate);
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) {
  return quorlen::bench::RunBenchmark(argc, argv, "merchants", quorlen::bench::Measure);
}
