// Many merchants: the real QorlnSrv (training mode) with 1000 merchants, each
// with a transaction folder of its own. Its processor time while idle, per
// second (one tick of its loop), and 1000 requests spread one per folder
// against the same number into one folder, each batch renamed into place at
// once and timed until every answer has been read. Every answer is checked.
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

void Measure(const TBenchOptions& options, TBenchReport& report) {
  const int merchants = options.shortRun ? 50 : 1000;
  const auto idle = options.shortRun ? std::chrono::seconds(2) : std::chrono::seconds(10);
  testing::TempRoot root;
  TBenchServer server(root, merchants);
  WaitForATick(server.MerchantFolder());

  const auto idleBegin = ProcessCpuTime(server.Pid());
  std::this_thread::sleep_for(idle);
  const double idleTickMs = Milliseconds(ProcessCpuTime(server.Pid()) - idleBegin) / idle.count();

  const TRequests one = MakeRequests(merchants, options.seed, "O");
  const TRequests spread = MakeRequests(merchants, options.seed + 1, "S");
  std::vector<int> folderOf(static_cast<std::size_t>(merchants));
  const double oneRate = merchants / Seconds(Drain(server, one, folderOf, false));
  for (int i = 0; i < merchants; ++i) folderOf[static_cast<std::size_t>(i)] = i;
  const double spreadRate = merchants / Seconds(Drain(server, spread, folderOf, options.fault));

  const std::string at = fmt::format(" ({} merchant folders)", merchants);
  report.Add("idle_tick_cpu_ms", "QorlnSrv: processor time per idle second (one tick)" + at, idleTickMs, "ms");
  report.Add("one_folder_rate", fmt::format("QorlnSrv: {} requests into one folder", merchants) + at, oneRate,
             "requests/s");
  report.Add("spread_rate", fmt::format("QorlnSrv: {} requests, one per folder", merchants) + at, spreadRate,
             "requests/s");
  report.SetRatio("spread_vs_one_folder", "merchants: spread rate / one-folder rate", spreadRate / oneRate);
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) {
  return quorlen::bench::RunBenchmark(argc, argv, "merchants", quorlen::bench::Measure);
}
