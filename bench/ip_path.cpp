// The IP path: 1, 10 and 50 point-of-sale clients at once, each sending its
// requests one after another, one request per connection ended by EOT, to the
// real QorlnSrv's listener (training mode), and one client's requests sent
// alone 0.3 s apart, as a store sends them; beside it the same clients against
// a bare loopback server in this program with the same framing (read to EOT,
// write a fixed reply and EOT, close). Every reply is checked, and no client
// may be refused: the listener serves 50 connections at once.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_run.h"
#include "bench/bench_server.h"
#include "bench/process_stats.h"
#include "platform/fd_io.h"
#include "tests/support/busy_port.h"
#include "tests/support/pos_clients.h"
#include "tests/support/temp_root.h"

namespace quorlen::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kClients = 50;
constexpr char kEOT = '\x04';
const std::string kApproved = std::string("\"YTRNING\"\r\n\r\n") + kEOT;
const std::string kDeclined = std::string("\"N Decline training transaction\"\r\n\r\n") + kEOT;

// What each client sends in each round, and what the training rule answers.
struct TRound {
  std::string request;
  std::string answer;
};

std::vector<std::vector<TRound>> MakeRounds(int clients, int rounds, uint64_t seed, bool fault) {
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int> amount(100, 99999);
  std::vector<std::vector<TRound>> all(static_cast<std::size_t>(clients));
  for (int c = 0; c < clients; ++c) {
    for (int i = 0; i < rounds; ++i) {
      const int cents = amount(random);
      all[c].push_back({fmt::format("C1,CLERK{},{},4111111111111111,3012,{}.{:02},55555,1 MAIN ST,123{}", c, 1000 + i,
                                    cents / 100, cents % 100, kEOT),
                        cents % 2 == 0 ? kApproved : kDeclined});
    }
  }
  // The bench's own slip: the first request loses its EOT, so it is never
  // complete and cannot be answered.
  if (fault) all[0][0].request.pop_back();
  return all;
}

// A loopback server with nothing but the framing: one thread that takes each
// connection, reads to EOT, writes the fixed reply and EOT, and closes.
class TBareServer {
 public:
  TBareServer() : listener_(128) {
    if (listener_.Port() == 0) throw std::runtime_error("the bare server cannot listen");
    thread_ = std::thread([this] { Serve(); });
  }
  ~TBareServer() {
    stop_ = true;
    thread_.join();
  }
  int Port() const { return listener_.Port(); }

 private:
  void Serve() {
    while (!stop_) {
      pollfd one{listener_.Fd(), POLLIN, 0};
      if (::poll(&one, 1, 50) <= 0) continue;
      const int client = ::accept4(listener_.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string text;
      char chunk[4096];
      ssize_t n = 0;
      while (text.find(kEOT) == std::string::npos && (n = ::recv(client, chunk, sizeof chunk, 0)) > 0) {
        text.append(chunk, static_cast<std::size_t>(n));
      }
      if (text.find(kEOT) != std::string::npos) (void)SendAll(client, kApproved);
      ::close(client);
    }
  }

  testing::BusyPort listener_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct TRun {
  testing::TClientTally tally;
  std::chrono::nanoseconds took{0};
};

TRun RunClients(int port, const std::vector<std::vector<TRound>>& rounds, bool bare) {
  const auto begin = Clock::now();
  testing::TClientTally tally = testing::SendRounds(
      port, static_cast<int>(rounds.size()), static_cast<int>(rounds[0].size()), [&](int c, int i) { return rounds[c][i].request; },
      [&](int c, int i) { return bare ? kApproved : rounds[c][i].answer; });
  return {std::move(tally), Clock::now() - begin};
}

// One client's requests sent alone, `gap` apart, as a store's point of sale
// sends them: each timed from its connect until its reply's EOT.
TRun LoneRounds(int port, const std::vector<TRound>& rounds, std::chrono::milliseconds gap, bool bare) {
  TRun run;
  for (const TRound& round : rounds) {
    std::this_thread::sleep_for(gap);
    const auto begin = Clock::now();
    const int fd = testing::Connect(port);
    std::string reply = "(no connection)";
    if (fd >= 0) {
      (void)SendAll(fd, round.request);
      reply = testing::ReadReply(fd);
      ::close(fd);
    }
    run.took += Clock::now() - begin;
    run.tally.latencies.push_back(Clock::now() - begin);
    const std::string& expected = bare ? kApproved : round.answer;
    if (reply == expected) ++run.tally.answered;
    if (reply != expected && run.tally.firstMismatch.empty()) {
      run.tally.firstMismatch = "reply \"" + testing::Visible(reply) + "\" instead of \"" +
                                testing::Visible(expected) + "\"";
    }
  }
  return run;
}

void Check(const std::string& who, const TRun& run, int requests) {
  if (run.tally.refused != 0) {
    throw EBenchMismatch(fmt::format("{}: {} of {} requests refused", who, run.tally.refused, requests));
  }
  if (run.tally.answered != requests) {
    throw EBenchMismatch(fmt::format("{}: {} of {} requests answered as expected; first: {}", who, run.tally.answered,
                                     requests, run.tally.firstMismatch));
  }
}

void Add(TBenchReport& report, const std::string& key, const std::string& who, const TRun& run, int requests) {
  report.Add(key + "_rate", who + ": rate", requests / Seconds(run.took), "requests/s");
  report.Add(key + "_p50_ms", who + ": latency p50", PercentileMs(run.tally.latencies, 50), "ms");
  report.Add(key + "_p99_ms", who + ": latency p99", PercentileMs(run.tally.latencies, 99), "ms");
  report.Add(key + "_refused", who + ": refusals", run.tally.refused, "");
}

void Measure(const TBenchOptions& options, TBenchReport& report) {
  constexpr std::chrono::milliseconds kGap{300};
  const int perClient = options.shortRun ? 2 : 10;
  const int lone = options.shortRun ? 3 : 25;
  const std::vector<TRound> loneRounds = MakeRounds(1, lone, options.seed + 1, false)[0];
  const std::vector<int> clientCounts = options.shortRun ? std::vector<int>{kClients} : std::vector<int>{1, 10, kClients};
  testing::TempRoot root;
  std::vector<TRun> server;
  TRun serverLone;
  double loneCpuMs = 0;
  {
    TBenchServer qorlnsrv(root);
    // The listener opens just after the start is logged: one request first,
    // answered, and the clients find it open.
    const TRound first = MakeRounds(1, 1, 0, false)[0][0];
    if (testing::Exchange(qorlnsrv.Port(), first.request) != first.answer) {
      throw std::runtime_error("the listener of QorlnSrv did not answer");
    }
    for (const int clients : clientCounts) {
      server.push_back(RunClients(qorlnsrv.Port(), MakeRounds(clients, perClient, options.seed, options.fault), false));
      Check("QorlnSrv", server.back(), clients * perClient);
    }
    // The server's processor time per lone request: what the lone requests
    // took, less what the server takes idle over as long (its tick).
    const auto idleCpu = ProcessCpuTime(qorlnsrv.Pid());
    const auto idleBegin = Clock::now();
    std::this_thread::sleep_for(options.shortRun ? 500ms : 3s);
    const double idleShare = Seconds(ProcessCpuTime(qorlnsrv.Pid()) - idleCpu) / Seconds(Clock::now() - idleBegin);
    const auto loneCpu = ProcessCpuTime(qorlnsrv.Pid());
    const auto loneBegin = Clock::now();
    serverLone = LoneRounds(qorlnsrv.Port(), loneRounds, kGap, false);
    Check("QorlnSrv, lone requests", serverLone, lone);
    loneCpuMs = 1000 * (Seconds(ProcessCpuTime(qorlnsrv.Pid()) - loneCpu) - idleShare * Seconds(Clock::now() - loneBegin)) /
                lone;
  }
  std::vector<TRun> bare;
  TRun bareLone;
  {
    TBareServer baseline;
    bareLone = LoneRounds(baseline.Port(), loneRounds, kGap, true);
    Check("bare TCP server, lone requests", bareLone, lone);
    for (const int clients : clientCounts) {
      bare.push_back(RunClients(baseline.Port(), MakeRounds(clients, perClient, options.seed, false), true));
      Check("bare TCP server", bare.back(), clients * perClient);
    }
  }

  report.Add("requests_per_client", "requests per client", perClient, "");
  for (std::size_t i = 0; i < clientCounts.size(); ++i) {
    const int clients = clientCounts[i];
    const int requests = clients * perClient;
    const std::string suffix = fmt::format("_c{}", clients);
    const std::string who = fmt::format(" ({} clients)", clients);
    Add(report, "server" + suffix, "QorlnSrv" + who, server[i], requests);
    Add(report, "bare" + suffix, "bare TCP server" + who, bare[i], requests);
    report.Add("rate_vs_bare" + suffix, "rate: QorlnSrv / bare" + who, Seconds(bare[i].took) / Seconds(server[i].took),
               "x");
  }
  report.Add("lone_p50_ms", "QorlnSrv: lone request 0.3 s apart, p50", PercentileMs(serverLone.tally.latencies, 50),
             "ms");
  report.Add("lone_p99_ms", "QorlnSrv: lone request 0.3 s apart, p99", PercentileMs(serverLone.tally.latencies, 99),
             "ms");
  report.Add("lone_cpu_ms", "QorlnSrv: processor time per lone request, idle time taken out (goal under 4)", loneCpuMs,
             "ms");
  report.Add("bare_lone_p50_ms", "bare TCP server: lone request 0.3 s apart, p50",
             PercentileMs(bareLone.tally.latencies, 50), "ms");
  report.SetRatio("ip_vs_bare", "ip: QorlnSrv rate / bare TCP server rate",
                  Seconds(bare.back().took) / Seconds(server.back().took));
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) { return quorlen::bench::RunBenchmark(argc, argv, "ip", quorlen::bench::Measure); }
