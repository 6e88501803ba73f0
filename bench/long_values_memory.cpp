// The server's memory with requests whose one value is as large as a request
// file can be: point-of-sale files of one line holding an amount of about
// four mebibytes of digits, dropped into the merchant folder all at once and
// answered by the real QorlnSrv (training mode). The server's peak resident
// memory is read when idle, after a small drop and after a large one: what
// matters is that neither drop takes it far above idle, and that the large
// drop takes it no higher than the small one (what is held does not follow
// the number of such files in hand, nor their content).
#include <chrono>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "bench/bench_run.h"
#include "bench/bench_server.h"
#include "bench/process_stats.h"
#include "bench/request_files.h"
#include "server/intake/folder_file_io.h"
#include "tests/support/temp_root.h"

namespace quorlen::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The largest request file: one purchase whose amount fills it.
std::string HugeRequest() {
  const std::string head = "C1,CLERK1,1,4111111111111111,3012,";
  const std::string tail = ",55555,ADDR,123\r\n";
  return head + std::string(kLargestRequestFile - head.size() - tail.size(), '9') + tail;
}

// Drops `count` such files at once and reads (and removes) their answers; a
// missing one is a mismatch.
void Drop(const std::string& folder, const std::string& prefix, int count, bool fault) {
  const std::string request = HugeRequest();
  for (int i = 0; i < count; ++i) WriteFile(PathOf(folder, fmt::format("{}{:03}", prefix, i), ".tmp"), request, false);
  for (int i = 0; i < count; ++i) {
    const std::string name = fmt::format("{}{:03}", prefix, i);
    Rename(PathOf(folder, name, ".tmp"), PathOf(folder, name, ".req"));
  }
  // The benchmark's own slip: one answer waited for that was never asked.
  const int waited = fault ? count + 1 : count;
  for (int i = 0; i < waited; ++i) {
    const std::string name = fmt::format("{}{:03}", prefix, i);
    const std::string answer = PathOf(folder, name, ".ans");
    const auto begin = Clock::now();
    while (!Exists(answer)) {
      if (!Exists(PathOf(folder, name, ".req")) && !Exists(PathOf(folder, name, ".hld")) &&
          Clock::now() - begin > std::chrono::seconds(5)) {
        throw EBenchMismatch(fmt::format("request {} of {} ({}.req) has no answer, and no file of it is left", i + 1,
                                         count, name));
      }
      if (Clock::now() - begin > std::chrono::minutes(10)) {
        throw EBenchMismatch(fmt::format("request {} of {} ({}.req) has no answer after ten minutes", i + 1, count,
                                         name));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    (void)std::remove(answer.c_str());
  }
}

void Measure(const TBenchOptions& options, TBenchReport& report) {
  const int few = options.shortRun ? 2 : 40;
  const int many = options.shortRun ? 8 : 150;
  testing::TempRoot root;
  TBenchServer server(root);
  const std::string folder = server.MerchantFolder();
  WaitForATick(folder);
  const long idleKb = PeakResidentKb(server.Pid());
  Drop(folder, "F", few, false);
  const long fewKb = PeakResidentKb(server.Pid());
  Drop(folder, "M", many, options.fault);
  const long manyKb = PeakResidentKb(server.Pid());
  report.Add("peak_kb_idle", "QorlnSrv: peak resident memory after its first request", idleKb, "kB");
  report.Add("peak_kb_few", fmt::format("QorlnSrv: peak after {} files of a 4 MiB amount", few), fewKb, "kB");
  report.Add("peak_kb_many", fmt::format("QorlnSrv: peak after {} more such files", many), manyKb, "kB");
  report.Add("over_idle_kb", fmt::format("QorlnSrv: peak over idle after {} files", few + many), manyKb - idleKb,
             "kB");
  report.SetRatio("peak_many_vs_idle", "longvalues: peak with 4 MiB values in hand / idle peak",
                  static_cast<double>(manyKb) / static_cast<double>(idleKb));
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) {
  return quorlen::bench::RunBenchmark(argc, argv, "longvalues", quorlen::bench::Measure);
}
