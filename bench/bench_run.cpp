#include "bench/bench_run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/system_root.h"

namespace quorlen::bench {

namespace {

const char* const kUsage = "usage: %s [--short] [--seed N] [--json FILE] [--fault]\n";

bool ParseOptions(int argc, char** argv, TBenchOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--short") {
      options.shortRun = true;
    } else if (arg == "--fault") {
      options.fault = true;
    } else if (arg == "--json" && hasValue) {
      options.jsonPath = argv[++i];
    } else if (arg == "--seed" && hasValue) {
      char* end = nullptr;
      options.seed = std::strtoull(argv[++i], &end, 10);
      if (*end != '\0') return false;
    } else {
      return false;
    }
  }
  return true;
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
  TBenchReport report(name, options.seed, options.shortRun, storage);
  try {
    measure(options, report);
  } catch (const EBenchMismatch& e) {
    std::fprintf(stderr, "%s: MISMATCH: %s\n", name.c_str(), e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: cannot run: %s\n", name.c_str(), e.what());
    return 2;
  }
  std::fputs(report.Rows().c_str(), stdout);
  std::fflush(stdout);
  if (!options.jsonPath.empty() && !WriteFileAtomic(options.jsonPath, report.Json() + "\n")) {
    std::fprintf(stderr, "%s: cannot write %s\n", name.c_str(), options.jsonPath.c_str());
    return 2;
  }
  return 0;
}

}  // namespace quorlen::bench
