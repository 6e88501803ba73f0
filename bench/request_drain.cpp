// The request-file drain: N comma-separated request files renamed at once into
// the merchant folder of the real QorlnSrv (training mode), timed until every
// answer has been read; beside it, in the same run and on the same file
// system, the bare file protocol on the same lines with no server at all.
// Every answer is checked against the training rule (an even last digit of
// the amount is approved); one missing or wrong is a mismatch.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_run.h"
#include "bench/bench_server.h"
#include "platform/fd_io.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A request answered nowhere within this long after the last answer is lost.
constexpr auto kNoProgressLimit = 30s;
constexpr auto kPollStep = 200us;

struct TRequests {
  std::vector<std::string> names;  // base names, in the order the server takes them
  std::vector<std::string> lines;
  std::vector<std::string> answers;
};

std::string TrainingAnswer(int cents) {
  return cents % 2 == 0 ? "\"YTRNING\"\r\n" : "\"N Decline training transaction\"\r\n";
}

TRequests MakeRequests(int count, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int> amount(100, 99999);
  TRequests requests;
  for (int i = 0; i < count; ++i) {
    const int cents = amount(random);
    requests.names.push_back(fmt::format("R{:05}", i));
    requests.lines.push_back(fmt::format("C1,CLERK1,{},4111111111111111,3012,{}.{:02},55555,1 MAIN ST,123", 1000 + i,
                                         cents / 100, cents % 100));
    requests.answers.push_back(TrainingAnswer(cents));
  }
  return requests;
}

std::string PathOf(const std::string& folder, const std::string& name, const char* extension) {
  return folder + "/" + name + extension;
}

void WriteFile(const std::string& path, const std::string& bytes, bool sync) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const bool written = fd >= 0 && WriteAll(fd, bytes) && (!sync || ::fsync(fd) == 0);
  if (fd >= 0) ::close(fd);
  if (!written) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

void Rename(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    throw std::runtime_error("cannot rename " + from + ": " + std::strerror(errno));
  }
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Each request written whole under a name no queue takes, ready to be renamed.
void WriteTemporaries(const std::string& folder, const TRequests& requests) {
  ForceDirectories(folder);
  for (std::size_t i = 0; i < requests.names.size(); ++i) {
    WriteFile(PathOf(folder, requests.names[i], ".tmp"), requests.lines[i] + "\r\n", false);
  }
}

// The answer read as a client reads it, then removed.
void ConsumeAnswer(const std::string& path, const std::string& text, const std::string& expected) {
  if (text != expected) {
    throw EBenchMismatch(fmt::format("{}: answer \"{}\" instead of \"{}\"", path, text, expected));
  }
  ::unlink(path.c_str());
}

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

// Whether none of the request's files is left: looked at in the order the
// server moves it along, so a file that moves meanwhile is still seen.
bool Gone(const std::string& folder, const std::string& name) {
  for (const char* extension : {".req", ".hld", ".qvh", ".ans"}) {
    if (Exists(PathOf(folder, name, extension))) return false;
  }
  return true;
}

// Reads the answers in the server's order; a request with no file left and
// no answer, or none for too long, is a mismatch.
void ReadAnswers(const std::string& folder, const TRequests& requests) {
  auto progress = Clock::now();
  for (std::size_t i = 0; i < requests.names.size(); ++i) {
    const std::string answer = PathOf(folder, requests.names[i], ".ans");
    std::string text;
    while (!ReadWholeFile(answer, text)) {
      if (Gone(folder, requests.names[i]) && !ReadWholeFile(answer, text)) {
        throw EBenchMismatch(fmt::format("request {} of {} ({}.req) has no answer, and no file of it is left", i + 1,
                                         requests.names.size(), requests.names[i]));
      }
      if (Clock::now() - progress > kNoProgressLimit) {
        throw EBenchMismatch(fmt::format("request {} of {} ({}.req) not answered within {} s", i + 1,
                                         requests.names.size(), requests.names[i], kNoProgressLimit.count()));
      }
      std::this_thread::sleep_for(kPollStep);
    }
    ConsumeAnswer(answer, text, requests.answers[i]);
    progress = Clock::now();
  }
}

struct TDrainTimes {
  std::chrono::nanoseconds tickWait{0};    // first rename until the server took the first file
  std::chrono::nanoseconds processing{0};  // from then until the last answer was read
};

// One request alone first: the batch then lands just after a tick and is
// taken whole by the next.
void WaitForATick(const std::string& folder) {
  const TRequests one = MakeRequests(1, 0);
  const TRequests tick{{"TICK"}, one.lines, one.answers};
  WriteTemporaries(folder, tick);
  Rename(PathOf(folder, "TICK", ".tmp"), PathOf(folder, "TICK", ".req"));
  ReadAnswers(folder, tick);
}

TDrainTimes ServerDrain(const testing::TempRoot& root, const TRequests& requests, bool fault) {
  TBenchServer server(root);
  const std::string folder = server.MerchantFolder();
  WriteTemporaries(folder, requests);
  WaitForATick(folder);
  const std::size_t dropped = fault ? requests.names.size() / 2 : requests.names.size();
  const auto begin = Clock::now();
  for (std::size_t i = 0; i < requests.names.size(); ++i) {
    const std::string request = PathOf(folder, requests.names[i], ".req");
    Rename(PathOf(folder, requests.names[i], ".tmp"), request);
    if (i == dropped) ::unlink(request.c_str());
  }
  const std::string first = PathOf(folder, requests.names.front(), ".req");
  while (Exists(first)) {
    if (Clock::now() - begin > kNoProgressLimit) throw EBenchMismatch(first + " never taken");
    std::this_thread::sleep_for(kPollStep);
  }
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
    const TRequests one{{all.names[i]}, {all.lines[i]}, {all.answers[i]}};
    const auto begin = Clock::now();
    Rename(PathOf(folder, one.names[0], ".tmp"), PathOf(folder, one.names[0], ".req"));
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
