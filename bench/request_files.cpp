/*
 * Builds batches of card requests with predictable answers, hands them over through a folder and
 * checks what comes back. MakeRequests fills three parallel vectors, so one index ties a name to
 * its line and its expected answer. WriteTemporaries has to run before Submit, which turns each
 * .tmp into a .req; ReadAnswers then polls for the .ans files and removes those that match. The
 * calls share no state but the files in the folder, and a wrong or missing answer ends in
 * EBenchMismatch.
 */
#include "bench/request_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "bench/bench_report.h"
#include "platform/fd_io.h"
#include "platform/system_root.h"

namespace quorlen::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A request answered nowhere within this long after the last answer is lost.
constexpr auto kNoProgressLimit = 30s;
constexpr auto kPollStep = 200us;

// The parity of the whole amount in cents decides: 12346 is approved, 12345 declined. Quotes and
// line end belong to the text because ConsumeAnswer compares it byte for byte.
std::string TrainingAnswer(int cents) {
  return cents % 2 == 0 ? "\"YTRNING\"\r\n" : "\"N Decline training transaction\"\r\n";
}

// Whether none of the request's files is left: looked at in the order the
// server moves it along, so a file that moves meanwhile is still seen.
bool Gone(const std::string& folder, const std::string& name) {
  for (const char* extension : {".req", ".hld", ".qvh"}) {
    if (Exists(PathOf(folder, name, extension))) return false;
  }
  // The whole answer waits under a hidden name while the hold file goes.
  return !Exists(PathOf(folder, "." + name, ".ans.qvh")) && !Exists(PathOf(folder, name, ".ans"));
}

}  // namespace

TRequests MakeRequests(int count, uint64_t seed, const std::string& prefix) {
  // The generator is seeded afresh on each call, so the same seed gives the same amounts again.
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int> amount(100, 99999);
  TRequests requests;
  for (int i = 0; i < count; ++i) {
    const int cents = amount(random);
    requests.names.push_back(fmt::format("{}{:05}", prefix, i));
    // The cents are padded to two digits: 12305 becomes 123.05, not 123.5.
    requests.lines.push_back(fmt::format("C1,CLERK1,{},4111111111111111,3012,{}.{:02},55555,1 MAIN ST,123", 1000 + i,
                                         cents / 100, cents % 100));
    requests.answers.push_back(TrainingAnswer(cents));
  }
  return requests;
}

TRequests OneRequest(const TRequests& requests, std::size_t i) {
  return {{requests.names[i]}, {requests.lines[i]}, {requests.answers[i]}};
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

void OverwriteFile(const std::string& path, const std::string& bytes, bool sync) {
  // Without O_CREAT a missing file is an error, and without O_TRUNC shorter bytes leave the tail
  // of the old content in place.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  const bool written = fd >= 0 && WriteAll(fd, bytes) && (!sync || ::fsync(fd) == 0);
  if (fd >= 0) ::close(fd);
  if (!written) throw std::runtime_error("cannot overwrite " + path + ": " + std::strerror(errno));
}

void Rename(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    throw std::runtime_error("cannot rename " + from + ": " + std::strerror(errno));
  }
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing; a failure of any kind
  // reads as absent.
  return ::lstat(path.c_str(), &st) == 0;
}

void WriteTemporaries(const std::string& folder, const TRequests& requests) {
  ForceDirectories(folder);
  for (std::size_t i = 0; i < requests.names.size(); ++i) {
    WriteFile(PathOf(folder, requests.names[i], ".tmp"), requests.lines[i] + "\r\n", false);
  }
}

void Submit(const std::string& folder, const TRequests& requests, std::size_t i, bool drop) {
  const std::string request = PathOf(folder, requests.names[i], ".req");
  // Throws when the .tmp file is not there, so each request can be submitted once per
  // WriteTemporaries.
  Rename(PathOf(folder, requests.names[i], ".tmp"), request);
  if (drop) ::unlink(request.c_str());
}

void ConsumeAnswer(const std::string& path, const std::string& text, const std::string& expected) {
  // The throw comes before the unlink, so a wrong answer stays on disk.
  if (text != expected) {
    throw EBenchMismatch(fmt::format("{}: answer \"{}\" instead of \"{}\"", path, text, expected));
  }
  ::unlink(path.c_str());
}

void ReadAnswers(const std::string& folder, const TRequests& requests) {
  auto progress = Clock::now();
  for (std::size_t i = 0; i < requests.names.size(); ++i) {
    const std::string answer = PathOf(folder, requests.names[i], ".ans");
    std::string text;
    while (!ReadWholeFile(answer, text)) {
      // The second read catches an answer that turned up while Gone was still looking.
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
    // Restarting the clock makes the limit apply to each wait: a batch may take far longer than 30
    // s as long as answers keep coming.
    progress = Clock::now();
  }
}

void WaitTaken(const std::string& folder, const std::string& name) {
  const std::string request = PathOf(folder, name, ".req");
  const auto begin = Clock::now();
  // Only the .req name is watched, so the answer may still be pending on return.
  while (Exists(request)) {
    if (Clock::now() - begin > kNoProgressLimit) throw EBenchMismatch(request + " never taken");
    std::this_thread::sleep_for(kPollStep);
  }
}

void WaitForATick(const std::string& folder) {
  // The name is TICK00000 on every call; ReadAnswers removes its answer, which leaves the name
  // free for the next one.
  const TRequests tick = MakeRequests(1, 0, "TICK");
  WriteTemporaries(folder, tick);
  Submit(folder, tick, 0);
  ReadAnswers(folder, tick);
}

}  // namespace quorlen::bench
