// The request-file drain: N comma-separated request files renamed at once into
// the merchant folder of the real QorlnSrv (training mode), timed until every
// answer has been read; beside it, in the same run and on the same file
// system, the bare file protocol on the same lines with no server at all.
// Every answer is checked against the training rule (an even last digit of
// the amount is approved); one missing or wrong is a mismatch.
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_run.h"
#include "bench/bench_server.h"
#include "bench/request_files.h"
#include "platform/fd_io.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The bare file protocol, client and server in one thread: rename to ".req";
// rename to ".hld", read it, write the answer under ".qvh" (synced, as every
// whole write of the system is), delete the hold file, rename to ".ans"; read
// the answer.
std::chrono::nanoseconds BareProtocol(const std::string& folder, const TRequests& requests) {
  WriteTemporaries(folder, requests);
  const std::size_t count = requests.names.size();
  const auto begin = Clock::now();
  for (const std::string& name : requests.names) Rename(PathOf(folder, name, ".tmp"), PathOf(folder, name, ".req"));
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& name = requests.names[i];
    const std::string hold = PathOf(folder, name, ".hld");
    Rename(PathOf(folder, name, ".req"), hold);
    std::string request;
    if (!ReadWholeFile(hold, request)) throw std::runtime_error("cannot read " + hold);
    const std::string temporary = PathOf(folder, name, ".qvh");
    WriteFile(temporary, requests.answers[i], true);
    ::unlink(hold.c_str());
    Rename(temporary, PathOf(folder, name, ".ans"));
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::string answer = PathOf(folder, requests.names[i], ".ans");
    std::string text;
    if (!ReadWholeFile(answer, text)) throw EBenchMismatch(answer + ": no answer");
    ConsumeAnswer(answer, text, requests.answers[i]);
  }
  return Clock::now() - begin;
}

struct TDrainTimes {
  std::chrono::nanoseconds tickWait{0};    // first rename until the server took the first file
  std::chrono::nanoseconds processing{0};  // from then until the last answer was read
};

TDrainTimes ServerDrain(const testing::TempRoot& root, const TRequests& requests, bool fault) {
  TBenchServer server(root);
  const std::string folder = server.MerchantFolder();
  WriteTemporaries(folder, requests);
  WaitForATick(folder);
  const std::size_t dropped = fault ? requests.names.size() / 2 : requests.names.size();
  const auto begin = Clock::now();
  for (std::size_t i = 0; i < requests.names.size(); ++i) Submit(folder, requests, i, i == dropped);
  WaitTaken(folder, requests.names.front());
  const auto taken = Clock::now();
  ReadAnswers(folder, requests);
  return {taken - begin, Clock::now() - taken};
}

// Lone requests, one at a time on an idle server: each renamed into place and
// timed until its answer has been read.
std::vector<std::chrono::nanoseconds> LoneLatencies(const testing::TempRoot& root, int count, uint64_t seed) {
  TBenchServer server(root);
  const std::string folder = server.MerchantFolder();
  const TRequests all = MakeRequests(count, seed);
  WriteTemporaries(folder, all);
  WaitForATick(folder);
  std::vector<std::chrono::nanoseconds> latencies;
  for (int i = 0; i < count; ++i) {
    const TRequests one = OneRequest(all, static_cast<std::size_t>(i));
    const auto begin = Clock::now();
    Submit(folder, one, 0);
    ReadAnswers(folder, one);
    latencies.push_back(Clock::now() - begin);
  }
  return latencies;
}

void Measure(const TBenchOptions& options, TBenchReport& report) {
  const std::vector<int> counts = options.shortRun ? std::vector<int>{50} : std::vector<int>{200, 1000, 5000};
  const int ratioCount = options.shortRun ? 50 : 1000;
  testing::TempRoot root;
  double ratioAtRatioCount = 0;
  std::vector<double> ratios;
  for (const int count : counts) {
    const TRequests requests = MakeRequests(count, options.seed);
    const std::chrono::nanoseconds bare = BareProtocol(root.File(fmt::format("bare{}", count)), requests);
    const TDrainTimes drain = ServerDrain(root, requests, options.fault);
    const double drainRate = count / Seconds(drain.processing);
    const double bareRate = count / Seconds(bare);
    const std::string n = fmt::format("_{}", count);
    const std::string at = fmt::format(" (N = {})", count);
    report.Add("server_ms_per_request" + n, "QorlnSrv: time per request" + at, Milliseconds(drain.processing) / count,
               "ms");
    report.Add("server_rate" + n, "QorlnSrv: drain rate" + at, drainRate, "requests/s");
    report.Add("server_first_taken_s" + n, "QorlnSrv: first rename to first taken" + at, Seconds(drain.tickWait), "s");
    report.Add("bare_rate" + n, "bare file protocol: rate" + at, bareRate, "requests/s");
    report.Add("ratio" + n, "drain rate / bare rate" + at, drainRate / bareRate, "x");
    ratios.push_back(drainRate / bareRate);
    if (count == ratioCount) ratioAtRatioCount = drainRate / bareRate;
  }
  if (ratios.size() > 1) {
    report.Add("ratio_largest_vs_smallest", "ratio at the largest N / ratio at the smallest", ratios.back() / ratios.front(),
               "x");
  }
  const auto lone = LoneLatencies(root, options.shortRun ? 3 : 25, options.seed + 1);
  report.Add("lone_file_p50_ms", "lone request file: rename to answer read, p50", PercentileMs(lone, 50), "ms");
  report.Add("lone_file_p99_ms", "lone request file: rename to answer read, p99", PercentileMs(lone, 99), "ms");
  report.SetRatio("drain_vs_bare", "drain: QorlnSrv rate / bare file protocol rate", ratioAtRatioCount);
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) { return quorlen::bench::RunBenchmark(argc, argv, "drain", quorlen::bench::Measure); }
