// The request-file drain: N comma-separated request files renamed at once into
// the merchant folder of the real QorlnSrv (training mode), timed until every
// answer has been read; beside it, in the same run and on the same file
// system, the bare file protocol on the same lines with no server at all.
// Both run twice: on the run's storage (memory, where a sync costs nothing, so
// the server's own work shows) and on the disk of the build folder (where the
// two syncs of the protocol cost what they cost a store). On the disk also
// lone requests, and the latency of TCP clients while a drain runs.
// Every answer is checked against the training rule (an even last digit of
// the amount is approved); one missing or wrong is a mismatch.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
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
#include "tests/support/pos_clients.h"
#include "tests/support/temp_root.h"

namespace quorlen::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char kEOT = '\x04';
constexpr auto kTcpWaitLimit = 180s;

// The bare file protocol, client and server in one thread, with exactly the
// protocol's two syncs: rename to ".req"; rename to ".hld", read it, write the
// held request over it in place and sync it (the request kept while it is
// answered), write the answer under ".qvh" and sync it, delete the hold file,
// rename to ".ans"; read the answer.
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
    OverwriteFile(hold, request);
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

// The bare file protocol's server for lone requests: a thread that looks at
// the folder every millisecond and answers each ".req" of the requests with
// the protocol's two syncs (as BareProtocol does).
class TBareLoneServer {
 public:
  TBareLoneServer(const std::string& folder, const TRequests& requests) : folder_(folder), requests_(requests) {
    if (!ForceDirectories(folder)) throw std::runtime_error("cannot create " + folder);
    WriteTemporaries(folder, requests);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TBareLoneServer() {
    serving_ = false;
    thread_.join();
  }
  TBareLoneServer(const TBareLoneServer&) = delete;
  TBareLoneServer& operator=(const TBareLoneServer&) = delete;

 private:
  void Serve() {
    while (serving_) {
      for (std::size_t i = 0; i < requests_.names.size(); ++i) {
        const std::string& name = requests_.names[i];
        const std::string hold = PathOf(folder_, name, ".hld");
        if (std::rename(PathOf(folder_, name, ".req").c_str(), hold.c_str()) != 0) continue;
        std::string request;
        if (!ReadWholeFile(hold, request)) continue;
        OverwriteFile(hold, request);
        const std::string temporary = PathOf(folder_, name, ".qvh");
        WriteFile(temporary, requests_.answers[i], true);
        ::unlink(hold.c_str());
        Rename(temporary, PathOf(folder_, name, ".ans"));
      }
      std::this_thread::sleep_for(1ms);
    }
  }

  std::string folder_;
  const TRequests& requests_;
  std::atomic<bool> serving_{true};
  std::thread thread_;
};

// Request i renamed into the folder and timed until its answer was read.
std::chrono::nanoseconds LoneLatency(const std::string& folder, const TRequests& requests, std::size_t i) {
  const TRequests one = OneRequest(requests, i);
  const auto begin = Clock::now();
  Submit(folder, one, 0);
  ReadAnswers(folder, one);
  return Clock::now() - begin;
}

struct TLoneLatencies {
  std::vector<std::chrono::nanoseconds> server;
  std::vector<std::chrono::nanoseconds> bare;
};

// Lone requests, one at a time, to an idle server and to the bare protocol's
// server in turn, so that both meet the same moments of a shared disk.
TLoneLatencies LoneLatencies(const testing::TempRoot& root, int count, uint64_t seed) {
  TBenchServer server(root);
  const std::string folder = server.MerchantFolder();
  const TRequests all = MakeRequests(count, seed);
  WriteTemporaries(folder, all);
  WaitForATick(folder);
  const std::string bareFolder = root.File("bare-lone");
  TBareLoneServer bare(bareFolder, all);
  TLoneLatencies latencies;
  for (int i = 0; i < count; ++i) {
    latencies.bare.push_back(LoneLatency(bareFolder, all, static_cast<std::size_t>(i)));
    latencies.server.push_back(LoneLatency(folder, all, static_cast<std::size_t>(i)));
  }
  return latencies;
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

// TCP clients, each sending one request after another (one per connection)
// for as long as a drain of `count` files runs; the latencies of the
// exchanges that began while it ran, each waited for to its end. Every reply
// is checked.
std::vector<std::chrono::nanoseconds> TcpDuringDrain(const testing::TempRoot& root, int clients, int count,
                                                     uint64_t seed) {
  TBenchServer server(root);
  const std::string folder = server.MerchantFolder();
  const TRequests requests = MakeRequests(count, seed, "D");
  WriteTemporaries(folder, requests);
  WaitForATick(folder);
  const std::string approved = std::string("\"YTRNING\"\r\n\r\n") + kEOT;
  const std::string declined = std::string("\"N Decline training transaction\"\r\n\r\n") + kEOT;
  std::atomic<bool> draining{true};
  std::mutex lock;
  std::vector<std::chrono::nanoseconds> latencies;
  std::string mismatch;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      for (int i = 0; draining; ++i) {
        // In 64 bits: a fast server gets past 20,000 requests a client, where
        // the product outgrew an int and the amount turned negative.
        const int cents = static_cast<int>(100 + (c * 7919LL + i * 104729LL) % 99900);
        const std::string text = fmt::format("C1,CLERK{},{},4111111111111111,3012,{}.{:02},55555,1 MAIN ST,123{}", c,
                                             1000 + i, cents / 100, cents % 100, kEOT);
        const auto begin = Clock::now();
        std::string reply;
        if (const int fd = testing::Connect(server.Port()); fd >= 0) {
          // A request may wait for a whole drain: its client waits as long.
          (void)SendAll(fd, text);
          reply = testing::ReadAll(fd, kTcpWaitLimit);
          ::close(fd);
        }
        const auto took = Clock::now() - begin;
        std::lock_guard<std::mutex> guard(lock);
        if (reply != (cents % 2 == 0 ? approved : declined) && mismatch.empty()) {
          mismatch = fmt::format("client {}, request {}: reply \"{}\"", c, i, testing::Visible(reply));
        }
        // Begun while the drain ran: counted however long it waited.
        latencies.push_back(took);
      }
    });
  }
  try {
    for (std::size_t i = 0; i < requests.names.size(); ++i) Submit(folder, requests, i);
    ReadAnswers(folder, requests);
  } catch (...) {
    draining = false;
    for (std::thread& thread : threads) thread.join();
    throw;
  }
  draining = false;
  for (std::thread& thread : threads) thread.join();
  if (!mismatch.empty()) throw EBenchMismatch("TCP during the drain: " + mismatch);
  return latencies;
}

// The figures of the drains on one storage; the ratio at `ratioCount`.
double Drains(const std::string& where, const std::string& key, const std::vector<int>& counts, int ratioCount,
              const TBenchOptions& options, TBenchReport& report) {
  testing::TempRoot root;
  double ratioAtRatioCount = 0;
  std::vector<double> ratios;
  for (const int count : counts) {
    const TRequests requests = MakeRequests(count, options.seed);
    const std::chrono::nanoseconds bare = BareProtocol(root.File(fmt::format("bare{}", count)), requests);
    const TDrainTimes drain = ServerDrain(root, requests, options.fault);
    const double drainRate = count / Seconds(drain.processing);
    const double bareRate = count / Seconds(bare);
    const std::string n = fmt::format("{}_{}", key, count);
    const std::string at = fmt::format(" ({}, N = {})", where, count);
    report.Add("server_ms_per_request" + n, "QorlnSrv: time per request" + at, Milliseconds(drain.processing) / count,
               "ms");
    report.Add("server_rate" + n, "QorlnSrv: drain rate" + at, drainRate, "requests/s");
    report.Add("server_first_taken_s" + n, "QorlnSrv: first rename to first taken" + at, Seconds(drain.tickWait), "s");
    report.Add("bare_ms_per_request" + n, "bare file protocol: time per request" + at, Milliseconds(bare) / count, "ms");
    report.Add("bare_rate" + n, "bare file protocol: rate" + at, bareRate, "requests/s");
    report.Add("ratio" + n, "drain rate / bare rate" + at, drainRate / bareRate, "x");
    ratios.push_back(drainRate / bareRate);
    if (count == ratioCount) ratioAtRatioCount = drainRate / bareRate;
  }
  if (ratios.size() > 1) {
    report.Add("ratio_largest_vs_smallest" + key, "ratio at the largest N / ratio at the smallest (" + where + ")",
               ratios.back() / ratios.front(), "x");
  }
  return ratioAtRatioCount;
}

// The disk of the build folder, where the programs are: its roots go below
// bench/disk there, whatever storage the run has otherwise.
std::string DiskFolder() {
  const std::string folder = testing::BuildDir() + "/bench/disk";
  if (!ForceDirectories(folder)) throw std::runtime_error("cannot create " + folder);
  return folder;
}

// Runs `step` with its system roots made in `folder`.
template <typename Step>
void In(const std::string& folder, Step step) {
  const char* previous = std::getenv("TMPDIR");
  const std::string kept = previous != nullptr ? previous : "";
  ::setenv("TMPDIR", folder.c_str(), 1);
  try {
    step();
  } catch (...) {
    ::setenv("TMPDIR", kept.c_str(), 1);
    throw;
  }
  ::setenv("TMPDIR", kept.c_str(), 1);
}

void Measure(const TBenchOptions& options, TBenchReport& report) {
  const bool brief = options.shortRun;
  const int ratioCount = brief ? 50 : 1000;
  const double memoryRatio = Drains("memory", "", brief ? std::vector<int>{50} : std::vector<int>{200, 1000, 5000},
                                    ratioCount, options, report);
  double diskRatio = 0;
  In(DiskFolder(), [&] {
    diskRatio = Drains("disk", "_disk", brief ? std::vector<int>{50} : std::vector<int>{1000, 5000}, ratioCount,
                       options, report);
    {
      testing::TempRoot root;
      const TLoneLatencies both = LoneLatencies(root, brief ? 3 : 25, options.seed + 1);
      const auto& lone = both.server;
      const auto& bare = both.bare;
      report.Add("lone_file_p50_ms", "lone request file (disk): rename to answer read, p50", PercentileMs(lone, 50),
                 "ms");
      report.Add("lone_file_p99_ms", "lone request file (disk): rename to answer read, p99", PercentileMs(lone, 99),
                 "ms");
      report.Add("lone_bare_p50_ms", "lone request, bare protocol polled every ms (disk): p50", PercentileMs(bare, 50),
                 "ms");
      report.Add("lone_vs_bare", "lone request file: QorlnSrv p50 / bare p50 (goal at most 2)",
                 PercentileMs(lone, 50) / PercentileMs(bare, 50), "x");
    }
    testing::TempRoot root;
    const auto tcp = TcpDuringDrain(root, 5, ratioCount, options.seed + 2);
    report.Add("tcp_during_drain_requests", fmt::format("TCP during a drain of {} files (disk): requests", ratioCount),
               static_cast<double>(tcp.size()), "");
    report.Add("tcp_during_drain_p50_ms", "TCP during the drain, 5 clients: latency p50", PercentileMs(tcp, 50), "ms");
    report.Add("tcp_during_drain_p99_ms", "TCP during the drain, 5 clients: latency p99", PercentileMs(tcp, 99), "ms");
  });
  report.Add("ratio_memory", fmt::format("drain: QorlnSrv rate / bare rate in memory (N = {})", ratioCount),
             memoryRatio, "x");
  report.SetRatio("drain_vs_bare", "drain: QorlnSrv rate / bare file protocol rate", diskRatio);
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) { return quorlen::bench::RunBenchmark(argc, argv, "drain", quorlen::bench::Measure); }
