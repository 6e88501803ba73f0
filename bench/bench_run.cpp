#include "bench/bench_run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "platform/system_root.h"

namespace quorlen::bench {

namespace {

const char* const kUsage = "usage: %s [--short | --long] [--seed N] [--runs N] [--json FILE] [--fault]\n";

bool ParseOptions(int argc, char** argv, TBenchOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--short") {
      options.shortRun = true;
    } else if (arg == "--long") {
      options.longRun = true;
    } else if (arg == "--fault") {
      options.fault = true;
    } else if (arg == "--json" && hasValue) {
      options.jsonPath = argv[++i];
    } else if (arg == "--runs" && hasValue) {
      char* end = nullptr;
      options.runs = static_cast<int>(std::strtol(argv[++i], &end, 10));
      if (*end != '\0' || options.runs < 1 || options.runs > 20) return false;
    } else if (arg == "--seed" && hasValue) {
      char* end = nullptr;
      options.seed = std::strtoull(argv[++i], &end, 10);
      if (*end != '\0') return false;
    } else {
      return false;
    }
  }
  return !(options.shortRun && options.longRun);
}

// Where the benchmark's system root is made: below $QUORLEN_BENCH_DIR when
// set, else in memory (/dev/shm) where the machine has it. A disk's sync takes
// milliseconds, and every answer and row is synced: on a disk the figures
// would be mostly the disk's, and a full run would outgrow its bound.
std::string Storage() {
  const char* chosen = std::getenv("QUORLEN_BENCH_DIR");
  if (chosen != nullptr && *chosen != '\0') return chosen;
  if (::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// The machine's load average over the last minute; 0 where it cannot be read.
double LoadAverage() {
  double load = 0;
  if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf", &load) != 1) load = 0;
    std::fclose(file);
  }
  return load;
}

}  // namespace

int RunBenchmark(int argc, char** argv, const std::string& name,
                 const std::function<void(const TBenchOptions&, TBenchReport&)>& measure) {
  // Run by hand, a benchmark finds the programs it starts in its own build.
  ::setenv("QUORLEN_BUILD_DIR", QUORLEN_BUILD_DIR, 0);
  ::setenv("QUORLEN_SOURCE_DIR", QUORLEN_SOURCE_DIR, 0);
  // The server's window is drawn offscreen unless the run names a platform
  // (QUORLEN_BENCH_QPA=xcb under Xvfb shows it on that display).
  const char* platform = std::getenv("QUORLEN_BENCH_QPA");
  ::setenv("QT_QPA_PLATFORM", platform != nullptr && *platform != '\0' ? platform : "offscreen", 1);
  TBenchOptions options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, kUsage, argv[0]);
    return 2;
  }
  const std::string storage = Storage();
  ::setenv("TMPDIR", storage.c_str(), 1);  // where the system roots of the run are made
  std::vector<TBenchReport> runs;
  try {
    for (int run = 0; run < options.runs; ++run) {
      TBenchReport one(name, options.seed, options.shortRun, storage);
      const double loadBefore = LoadAverage();
      measure(options, one);
      one.Add("load_start", "machine's load average (1 min) at the run's start", loadBefore, "");
      one.Add("load_end", "machine's load average (1 min) at the run's end", LoadAverage(), "");
      runs.push_back(std::move(one));
    }
  } catch (const EBenchMismatch& e) {
    std::fprintf(stderr, "%s: MISMATCH: %s\n", name.c_str(), e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: cannot run: %s\n", name.c_str(), e.what());
    return 2;
  }
  const TBenchReport report = TBenchReport::Merge(runs);
  std::fputs(report.Rows().c_str(), stdout);
  std::fflush(stdout);
  if (!options.jsonPath.empty() && !WriteFileAtomic(options.jsonPath, report.Json() + "\n")) {
    std::fprintf(stderr, "%s: cannot write %s\n", name.c_str(), options.jsonPath.c_str());
    return 2;
  }
  return 0;
}

}  // namespace quorlen::bench
