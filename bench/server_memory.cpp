// The server's memory over a long run: 100,000 request files drained by the
// real QorlnSrv (training mode) in batches of 1000, each batch renamed into
// the merchant folder at once and its answers read (and checked, then
// removed) before the next. Every request has a name of its own, as a point
// of sale that numbers its files anew sends them: what the server keeps per
// name shows. The server's peak resident memory is read after every batch;
// what matters is that the peak after the last batch is the one reached
// after the first tenth.
#include <chrono>
#include <string>

#include <fmt/format.h>

#include "bench/bench_run.h"
#include "bench/bench_server.h"
#include "bench/process_stats.h"
#include "bench/request_files.h"
#include "tests/support/temp_root.h"

namespace quorlen::bench {
namespace {

using Clock = std::chrono::steady_clock;

void Measure(const TBenchOptions& options, TBenchReport& report) {
  const int batches = options.shortRun ? 5 : 100;
  const int batchSize = options.shortRun ? 100 : 1000;
  const int tenth = batches / 10 > 0 ? batches / 10 : 1;
  testing::TempRoot root;
  TBenchServer server(root);
  const std::string folder = server.MerchantFolder();
  WaitForATick(folder);
  const long startKb = PeakResidentKb(server.Pid());
  long tenthKb = 0;
  const auto begin = Clock::now();
  for (int b = 0; b < batches; ++b) {
    const TRequests requests =
        MakeRequests(batchSize, options.seed + static_cast<uint64_t>(b), fmt::format("M{:03}-", b));
    WriteTemporaries(folder, requests);
    const std::size_t dropped = options.fault && b == 0 ? requests.names.size() / 2 : requests.names.size();
    for (std::size_t i = 0; i < requests.names.size(); ++i) Submit(folder, requests, i, i == dropped);
    ReadAnswers(folder, requests);
    if (b + 1 == tenth) tenthKb = PeakResidentKb(server.Pid());
  }
  const double seconds = Seconds(Clock::now() - begin);
  const long endKb = PeakResidentKb(server.Pid());
  const int total = batches * batchSize;
  const std::string after = fmt::format(" after {} requests", total);
  report.Add("peak_kb_start", "QorlnSrv: peak resident memory after its first request", startKb, "kB");
  report.Add("peak_kb_tenth", fmt::format("QorlnSrv: peak resident memory after {} requests", tenth * batchSize),
             tenthKb, "kB");
  report.Add("peak_kb_end", "QorlnSrv: peak resident memory" + after, endKb, "kB");
  report.Add("rate", fmt::format("QorlnSrv: drain rate over {} requests", total), total / seconds, "requests/s");
  report.SetRatio("peak_end_vs_tenth", "memory: peak at the end / peak after the first tenth",
                  static_cast<double>(endKb) / static_cast<double>(tenthKb));
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) {
  return quorlen::bench::RunBenchmark(argc, argv, "memory", quorlen::bench::Measure);
}
