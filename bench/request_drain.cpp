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
//
// To look into the server's own work: QUORLEN_BENCH_DRAIN_N=N drains N files
// in memory only (nothing on disk), and QUORLEN_BENCH_ATTACH=COMMAND runs
// COMMAND with the server's process id as its last word before each drain
// (a profiler to attach), and gives it two seconds to come up.
// QUORLEN_BENCH_TILLS=1 runs only the tills beside a drop on the disk, the
// figures that move most with the machine's load, as often as --runs says.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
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
constexpr int kDiskRounds = 3;

// The server's side of the bare file protocol for one request, with exactly
// the protocol's two syncs: rename to ".hld", read it, write the held request
// over it in place and sync it (the request kept while it is answered), write
// the answer under ".qvh" and sync it, delete the hold file, rename to ".ans".
void BareServe(const std::string& folder, const std::string& name, const std::string& answer) {
  const std::string hold = PathOf(folder, name, ".hld");
  Rename(PathOf(folder, name, ".req"), hold);
  std::string request;
  if (!ReadWholeFile(hold, request)) throw std::runtime_error("cannot read " + hold);
  OverwriteFile(hold, request, true);
  const std::string temporary = PathOf(folder, name, ".qvh");
  WriteFile(temporary, answer, true);
  ::unlink(hold.c_str());
  Rename(temporary, PathOf(folder, name, ".ans"));
}

// The client's side: every answer read and checked, in order.
void BareReadAnswers(const std::string& folder, const TRequests& requests) {
  for (std::size_t i = 0; i < requests.names.size(); ++i) {
    const std::string answer = PathOf(folder, requests.names[i], ".ans");
    std::string text;
    if (!ReadWholeFile(answer, text)) throw EBenchMismatch(answer + ": no answer");
    ConsumeAnswer(answer, text, requests.answers[i]);
  }
}

// The bare file protocol, client and server in one thread, one request after
// another (rename every request to ".req", serve each, read the answers).
std::chrono::nanoseconds BareProtocol(const std::string& folder, const TRequests& requests) {
  WriteTemporaries(folder, requests);
  const auto begin = Clock::now();
  for (const std::string& name : requests.names) Rename(PathOf(folder, name, ".tmp"), PathOf(folder, name, ".req"));
  for (std::size_t i = 0; i < requests.names.size(); ++i) BareServe(folder, requests.names[i], requests.answers[i]);
  BareReadAnswers(folder, requests);
  return Clock::now() - begin;
}

// The bare file protocol with its syncs grouped as the server groups them
// (up to 50 requests taken, their holds synced together on eight threads,
// their answers written and synced together, then put in place), run by the
// plainest program that does it (bare_grouped_protocol.c), so that the
// baseline is as fast as the work allows. Its clock, like the drain's,
// starts at the first rename and stops when the last answer has been read.
std::chrono::nanoseconds BareProtocolGrouped(const std::string& folder, const TRequests& requests) {
  WriteTemporaries(folder, requests);
  std::string command = "'" + testing::BuildDir() + "/bench/bench_bare_grouped_protocol' '" + folder + "'";
  for (const std::string& name : requests.names) command += " " + name;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot start the grouped bare protocol");
  double seconds = -1;
  int wrong = -1;
  const int read = std::fscanf(pipe, "%lf %d", &seconds, &wrong);
  const int status = ::pclose(pipe);
  if (read != 2 || status != 0) throw std::runtime_error("the grouped bare protocol failed in " + folder);
  if (wrong != 0) throw EBenchMismatch(fmt::format("grouped bare protocol: {} answers wrong or missing", wrong));
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

// The bare file protocol's server for lone requests: a thread that looks at
// the folder every millisecond and serves each ".req" of the requests it
// finds (BareServe).
class TBareLoneServer {
 public:
  TBareLoneServer(const std::string& folder, const TRequests& requests) : folder_(folder), requests_(requests) {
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
        if (Exists(PathOf(folder_, requests_.names[i], ".req"))) BareServe(folder_, requests_.names[i], requests_.answers[i]);
      }
      std::this_thread::sleep_for(1ms);
    }
  }

  std::string folder_;
  const TRequests& requests_;
  std::atomic<bool> serving_{true};
  std::thread thread_;
};

// Lone requests of the bare protocol, `gap` apart, its server looking at the
// folder every millisecond; each timed from its rename until its answer was read.
std::vector<std::chrono::nanoseconds> BareLoneLatencies(const std::string& folder, const TRequests& requests,
                                                        std::chrono::milliseconds gap) {
  WriteTemporaries(folder, requests);
  TBareLoneServer server(folder, requests);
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

struct TDrainTimes {
  std::chrono::nanoseconds tickWait{0};  // first rename until the server took the first file
  std::chrono::nanoseconds whole{0};     // first rename until the last answer was read
};

TDrainTimes ServerDrain(const testing::TempRoot& root, const TRequests& requests, bool fault) {
  TBenchServer server(root);
  const std::string folder = server.MerchantFolder();
  WriteTemporaries(folder, requests);
  WaitForATick(folder);
  if (const char* attach = std::getenv("QUORLEN_BENCH_ATTACH"); attach != nullptr && *attach != '\0') {
    if (std::system(fmt::format("{} {} &", attach, server.Pid()).c_str()) != 0) {
      throw std::runtime_error(std::string("cannot run ") + attach);
    }
    std::this_thread::sleep_for(2s);
  }
  const std::size_t dropped = fault ? requests.names.size() / 2 : requests.names.size();
  const auto begin = Clock::now();
  for (std::size_t i = 0; i < requests.names.size(); ++i) Submit(folder, requests, i, i == dropped);
  WaitTaken(folder, requests.names.front());
  const auto taken = Clock::now();
  ReadAnswers(folder, requests);
  // From the first rename, as the bare protocols' clocks run.
  return {taken - begin, Clock::now() - begin};
}

// Lone requests, one at a time on an idle server, `gap` apart (none: each
// right after the last answer): each renamed into place and timed until its
// answer has been read.
std::vector<std::chrono::nanoseconds> LoneLatencies(const TBenchServer& server, const TRequests& all,
                                                    std::chrono::milliseconds gap) {
  const std::string folder = server.MerchantFolder();
  WriteTemporaries(folder, all);
  std::vector<std::chrono::nanoseconds> latencies;
  for (std::size_t i = 0; i < all.names.size(); ++i) {
    std::this_thread::sleep_for(gap);
    const TRequests one = OneRequest(all, i);
    const auto begin = Clock::now();
    Submit(folder, one, 0);
    ReadAnswers(folder, one);
    latencies.push_back(Clock::now() - begin);
  }
  return latencies;
}

// Tills beside another point of sale's drop, as a store has them: each till
// sends one sale every half second, beginning while the drop is drained.
constexpr std::chrono::milliseconds kTillPace{500};
constexpr int kTcpTills = 5;

// The text of TCP client c's request i, and the reply the training rule gives it.
std::string TcpSaleText(int c, int i, std::string& reply) {
  // In 64 bits: a fast server gets past 20,000 requests a client, where the
  // product outgrew an int and the amount turned negative.
  const int cents = static_cast<int>(100 + (c * 7919LL + i * 104729LL) % 99900);
  reply = cents % 2 == 0 ? std::string("\"YTRNING\"\r\n\r\n") + kEOT
                         : std::string("\"N Decline training transaction\"\r\n\r\n") + kEOT;
  return fmt::format("C1,CLERK{},{},4111111111111111,3012,{}.{:02},55555,1 MAIN ST,123{}", c, 1000 + i, cents / 100,
                     cents % 100, kEOT);
}

// One TCP exchange, timed from its connect until the reply's end; the reply checked.
std::chrono::nanoseconds TcpExchange(int port, int c, int i, std::string& mismatch) {
  std::string expected;
  const std::string text = TcpSaleText(c, i, expected);
  const auto begin = Clock::now();
  std::string reply;
  if (const int fd = testing::Connect(port); fd >= 0) {
    (void)SendAll(fd, text);
    reply = testing::ReadAll(fd, kTcpWaitLimit);
    ::close(fd);
  }
  const auto took = Clock::now() - begin;
  if (reply != expected) mismatch = fmt::format("client {}, request {}: reply \"{}\"", c, i, testing::Visible(reply));
  return took;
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
  std::atomic<bool> draining{true};
  std::mutex lock;
  std::vector<std::chrono::nanoseconds> latencies;
  std::string mismatch;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      for (int i = 0; draining; ++i) {
        std::string wrong;
        const auto took = TcpExchange(server.Port(), c, i, wrong);
        std::lock_guard<std::mutex> guard(lock);
        if (!wrong.empty() && mismatch.empty()) mismatch = wrong;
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

struct TTillsBeside {
  std::chrono::nanoseconds drain{0};                // first rename until the drop's last answer was read
  std::vector<std::chrono::nanoseconds> latencies;  // the tills' sales sent while the drop was drained
};

// A drop of `requests` into merchant 1's folder, with tills beside it: five
// TCP tills (`fileTill` false; the server's one merchant's) or one till
// renaming its request files into merchant 2's folder (true), each a sale every half second, the first 0.1 s
// into the drop (and each TCP till 0.1 s after the last). Without tills
// (`tills` false) the drop alone, on the same server.
TTillsBeside DropBesideTills(const TBenchServer& server, const TRequests& requests, bool tills, bool fileTill,
                             uint64_t seed) {
  const std::string folder = server.MerchantFolder(0);
  const std::string tillFolder = fileTill ? server.MerchantFolder(1) : folder;
  WriteTemporaries(folder, requests);
  const TRequests tillRequests = MakeRequests(tills && fileTill ? 400 : 0, seed, "T");
  // Each round's TCP sales numbered apart from the last round's.
  const int firstSale = static_cast<int>(seed % 100) * 1000;
  WriteTemporaries(tillFolder, tillRequests);
  std::atomic<bool> draining{true};
  std::mutex lock;
  TTillsBeside result;
  std::string mismatch;
  std::vector<std::thread> threads;
  const int count = !tills ? 0 : fileTill ? 1 : kTcpTills;
  const auto begin = Clock::now();
  for (int c = 0; c < count; ++c) {
    threads.emplace_back([&, c] {
      auto due = begin + std::chrono::milliseconds(100 * (c + 1));
      for (int i = 0; draining; ++i, due += kTillPace) {
        std::this_thread::sleep_until(due);
        if (!draining) break;
        std::string wrong;
        std::chrono::nanoseconds took{0};
        if (fileTill) {
          if (static_cast<std::size_t>(i) >= tillRequests.names.size()) break;
          const TRequests one = OneRequest(tillRequests, static_cast<std::size_t>(i));
          const auto sent = Clock::now();
          Submit(tillFolder, one, 0);
          ReadAnswers(tillFolder, one);
          took = Clock::now() - sent;
        } else {
          took = TcpExchange(server.Port(), c, firstSale + i, wrong);
        }
        std::lock_guard<std::mutex> guard(lock);
        if (!wrong.empty() && mismatch.empty()) mismatch = wrong;
        result.latencies.push_back(took);
      }
    });
  }
  const auto stop = [&] {
    draining = false;
    for (std::thread& thread : threads) thread.join();
  };
  try {
    for (std::size_t i = 0; i < requests.names.size(); ++i) Submit(folder, requests, i);
    ReadAnswers(folder, requests);
  } catch (...) {
    stop();
    throw;
  }
  result.drain = Clock::now() - begin;
  stop();
  if (!mismatch.empty()) throw EBenchMismatch("a till beside the drain: " + mismatch);
  return result;
}

// The drop alone and with five TCP tills beside it, on a server with one
// merchant, and the drop alone and with a till in a merchant folder of its
// own beside it, on a server with two (a TCP request names no merchant where
// there is one); `rounds` times, one after another, so that each drop and
// its drop alone meet the disk alike: each till's p99, and the drop's time
// beside the tills over its time alone (the median of the rounds' ratios).
void TillsBesideADrop(int count, int rounds, const TBenchOptions& options, TBenchReport& report) {
  testing::TempRoot oneRoot;
  TBenchServer one(oneRoot);
  WaitForATick(one.MerchantFolder(0));
  testing::TempRoot twoRoot;
  TBenchServer two(twoRoot, 2);
  WaitForATick(two.MerchantFolder(0));
  WaitForATick(two.MerchantFolder(1));
  std::vector<std::chrono::nanoseconds> tcp, file;
  std::vector<double> tcpRatios, fileRatios;
  for (int round = 0; round < rounds; ++round) {
    const auto drop = [&](int which) {
      return MakeRequests(count, options.seed + 10 + static_cast<uint64_t>(round * 4 + which), fmt::format("P{}", which));
    };
    const uint64_t tillSeed = options.seed + 100 + static_cast<uint64_t>(round);
    const TTillsBeside tcpAlone = DropBesideTills(one, drop(0), false, false, tillSeed);
    const TTillsBeside withTcp = DropBesideTills(one, drop(1), true, false, tillSeed);
    const TTillsBeside fileAlone = DropBesideTills(two, drop(2), false, true, tillSeed);
    const TTillsBeside withFile = DropBesideTills(two, drop(3), true, true, tillSeed);
    tcp.insert(tcp.end(), withTcp.latencies.begin(), withTcp.latencies.end());
    file.insert(file.end(), withFile.latencies.begin(), withFile.latencies.end());
    tcpRatios.push_back(Seconds(withTcp.drain) / Seconds(tcpAlone.drain));
    fileRatios.push_back(Seconds(withFile.drain) / Seconds(fileAlone.drain));
  }
  const std::string at = fmt::format("a drop of {} files (disk), a sale every 0.5 s", count);
  report.Add("till_tcp_during_drop_p50_ms", "5 TCP tills beside " + at + ": latency p50", PercentileMs(tcp, 50), "ms");
  report.Add("till_tcp_during_drop_p99_ms", "5 TCP tills beside " + at + ": latency p99 (goal under 150)",
             PercentileMs(tcp, 99), "ms");
  report.Add("till_tcp_drop_vs_alone", "the drop's time beside 5 TCP tills / alone (goal at most 1.1)",
             MedianOf(tcpRatios), "x");
  report.Add("till_file_during_drop_p50_ms", "a till in a folder of its own beside " + at + ": latency p50",
             PercentileMs(file, 50), "ms");
  report.Add("till_file_during_drop_p99_ms", "a till in a folder of its own beside " + at + ": p99 (goal under 150)",
             PercentileMs(file, 99), "ms");
  report.Add("till_file_drop_vs_alone", "the drop's time beside a till in a folder of its own / alone (goal at most 1.1)",
             MedianOf(fileRatios), "x");
}

// The figures of the drains on one storage; the ratios at `ratioCount`, to
// the bare protocol one request at a time and to the one that groups its syncs.
struct TDrainRatios {
  double oneAtATime = 0;
  double grouped = 0;
};

// The drain and both bare protocols of `count` requests, `rounds` times one
// after another, so that each round meets the disk as the others of its
// round do: the median of each time, and the median of each round's ratios.
struct TDrainRound {
  double drain = 0;  // seconds
  double tickWait = 0;
  double bare = 0;
  double grouped = 0;
  double ratio = 0;
  double ratioGrouped = 0;
};

TDrainRound DrainRounds(const testing::TempRoot& root, int count, int rounds, const TBenchOptions& options) {
  const TRequests requests = MakeRequests(count, options.seed);
  std::vector<double> drains, tickWaits, bares, groupeds, ratios, ratiosGrouped;
  for (int round = 0; round < rounds; ++round) {
    const std::string tag = fmt::format("{}_{}", count, round);
    const double bare = Seconds(BareProtocol(root.File("bare" + tag), requests));
    const double grouped = Seconds(BareProtocolGrouped(root.File("grouped" + tag), requests));
    const TDrainTimes drain = ServerDrain(root, requests, options.fault);
    drains.push_back(Seconds(drain.whole));
    tickWaits.push_back(Seconds(drain.tickWait));
    bares.push_back(bare);
    groupeds.push_back(grouped);
    ratios.push_back(bare / drains.back());
    ratiosGrouped.push_back(grouped / drains.back());
  }
  return {MedianOf(drains), MedianOf(tickWaits), MedianOf(bares), MedianOf(groupeds), MedianOf(ratios),
          MedianOf(ratiosGrouped)};
}

// `ratioRounds`: how many rounds at `ratioCount` (one at every other count).
TDrainRatios Drains(const std::string& where, const std::string& key, const std::vector<int>& counts, int ratioCount,
                    int ratioRounds, const TBenchOptions& options, TBenchReport& report) {
  testing::TempRoot root;
  TDrainRatios atRatioCount;
  std::vector<double> ratios;
  for (const int count : counts) {
    const int rounds = count == ratioCount ? ratioRounds : 1;
    const TDrainRound round = DrainRounds(root, count, rounds, options);
    const double drainRate = count / round.drain;
    const double bareRate = count / round.bare;
    const std::string n = fmt::format("{}_{}", key, count);
    const std::string at = fmt::format(" ({}, N = {}{})", where, count,
                                       rounds > 1 ? fmt::format(", median of {}", rounds) : std::string());
    report.Add("server_ms_per_request" + n, "QorlnSrv: time per request" + at, 1000 * round.drain / count, "ms");
    report.Add("server_rate" + n, "QorlnSrv: drain rate" + at, drainRate, "requests/s");
    report.Add("server_first_taken_s" + n, "QorlnSrv: first rename to first taken" + at, round.tickWait, "s");
    report.Add("bare_ms_per_request" + n, "bare file protocol: time per request" + at, 1000 * round.bare / count, "ms");
    report.Add("bare_rate" + n, "bare file protocol: rate" + at, bareRate, "requests/s");
    report.Add("grouped_ms_per_request" + n, "bare protocol, syncs grouped: time per request" + at,
               1000 * round.grouped / count, "ms");
    report.Add("ratio" + n, "drain rate / bare rate" + at, round.ratio, "x");
    report.Add("ratio_grouped" + n, "drain rate / grouped bare rate" + at, round.ratioGrouped, "x");
    ratios.push_back(round.ratio);
    if (count == ratioCount) atRatioCount = {round.ratio, round.ratioGrouped};
  }
  if (ratios.size() > 1) {
    report.Add("ratio_largest_vs_smallest" + key, "ratio at the largest N / ratio at the smallest (" + where + ")",
               ratios.back() / ratios.front(), "x");
  }
  return atRatioCount;
}

// Lone requests 0.3 s apart, as a store sends them, through the bare
// protocol and through the server in turn, so that both meet the disk alike
// whatever its syncs take from one minute to the next; and the server's back
// to back.
void LoneRequests(int count, const TBenchOptions& options, TBenchReport& report) {
  constexpr std::chrono::milliseconds kGap{300};
  testing::TempRoot root;
  TBenchServer server(root);
  WaitForATick(server.MerchantFolder());
  const TRequests requests = MakeRequests(count, options.seed + 1);
  std::vector<std::chrono::nanoseconds> bare;
  std::vector<std::chrono::nanoseconds> spaced;
  for (std::size_t i = 0; i < requests.names.size(); ++i) {
    const TRequests one = OneRequest(requests, i);
    for (const auto latency : BareLoneLatencies(root.File("bare"), one, kGap)) bare.push_back(latency);
    for (const auto latency : LoneLatencies(server, one, kGap)) spaced.push_back(latency);
  }
  const auto backToBack = LoneLatencies(server, MakeRequests(count, options.seed + 3), std::chrono::milliseconds(0));
  report.Add("lone_file_p50_ms", "lone request file (disk), back to back: rename to answer read, p50",
             PercentileMs(backToBack, 50), "ms");
  report.Add("lone_file_p99_ms", "lone request file (disk), back to back: p99", PercentileMs(backToBack, 99), "ms");
  report.Add("lone_spaced_file_p50_ms", "lone request file (disk), 0.3 s apart: p50", PercentileMs(spaced, 50), "ms");
  report.Add("lone_spaced_file_p99_ms", "lone request file (disk), 0.3 s apart: p99", PercentileMs(spaced, 99), "ms");
  report.Add("bare_lone_spaced_p50_ms", "bare file protocol polled every ms, lone requests 0.3 s apart: p50",
             PercentileMs(bare, 50), "ms");
  report.Add("lone_spaced_vs_bare", "lone request 0.3 s apart: QorlnSrv p50 / bare p50 (goal at most 2)",
             PercentileMs(spaced, 50) / PercentileMs(bare, 50), "x");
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
  if (const char* only = std::getenv("QUORLEN_BENCH_DRAIN_N"); only != nullptr && std::atoi(only) > 0) {
    const int count = std::atoi(only);
    (void)Drains("memory", "", {count}, count, 1, options, report);
    return;
  }
  const int ratioCount = brief ? 50 : 1000;
  if (const char* tills = std::getenv("QUORLEN_BENCH_TILLS"); tills != nullptr && std::string(tills) == "1") {
    In(DiskFolder(), [&] { TillsBesideADrop(ratioCount, brief ? 1 : kDiskRounds, options, report); });
    return;
  }
  // The smallest and largest drains show whether the cost per request grows
  // with the backlog; they take long and carry no goal: only in a long run.
  const TDrainRatios memoryRatio =
      Drains("memory", "",
             brief             ? std::vector<int>{50}
             : options.longRun ? std::vector<int>{200, 1000, 5000}
                               : std::vector<int>{1000},
             ratioCount, 1, options, report);
  TDrainRatios diskRatio;
  In(DiskFolder(), [&] {
    // A sync of the disk may take twice as long from one minute to the next:
    // the ratio on it is the median of rounds that meet the disk alike.
    diskRatio = Drains("disk", "_disk",
                       brief             ? std::vector<int>{50}
                       : options.longRun ? std::vector<int>{1000, 5000}
                                         : std::vector<int>{1000},
                       ratioCount, brief ? 1 : kDiskRounds, options, report);
    LoneRequests(brief ? 3 : 25, options, report);
    testing::TempRoot root;
    const auto tcp = TcpDuringDrain(root, 5, ratioCount, options.seed + 2);
    report.Add("tcp_during_drain_requests", fmt::format("TCP during a drain of {} files (disk): requests", ratioCount),
               static_cast<double>(tcp.size()), "");
    report.Add("tcp_during_drain_p50_ms", "TCP during the drain, 5 clients: latency p50", PercentileMs(tcp, 50), "ms");
    report.Add("tcp_during_drain_p99_ms", "TCP during the drain, 5 clients: latency p99", PercentileMs(tcp, 99), "ms");
    TillsBesideADrop(ratioCount, brief ? 1 : kDiskRounds, options, report);
  });
  report.Add("ratio_memory", fmt::format("drain: QorlnSrv rate / bare rate in memory (N = {})", ratioCount),
             memoryRatio.oneAtATime, "x");
  report.Add("ratio_grouped_disk", fmt::format("drain: QorlnSrv rate / grouped bare rate on disk (N = {})", ratioCount),
             diskRatio.grouped, "x");
  report.SetRatio("drain_vs_bare", "drain: QorlnSrv rate / bare file protocol rate", diskRatio.oneAtATime);
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) { return quorlen::bench::RunBenchmark(argc, argv, "drain", quorlen::bench::Measure); }
