#pragma once
// The frame of every benchmark program: its switches, its report and how it ends.
//
//   --short     the brief run of the test suite (a few seconds)
//   --long      adds the sizes that take long and add little to the goals
//               (make bench's BENCH_LONG=1)
//   --seed N    the seed of the run's data (default 1)
//   --json F    also writes the benchmark's entry of results.json to F
//   --fault     breaks the benchmark's own bookkeeping once (never the system),
//               so that its correctness check is seen to fail
//   --runs N    measures N times, one run after another, and gives each figure
//               as the median of the runs with their minimum and maximum
//               (default 1)
//
// Each run also records the machine's load average (1 minute) at its start
// and at its end: on a shared machine the figures mean little without it.
//
// The run's system roots are made below $QUORLEN_BENCH_DIR, else in memory
// (/dev/shm) where the machine has it. The server's window is drawn on the
// platform $QUORLEN_BENCH_QPA names (xcb under Xvfb), else offscreen.
//
// Exit codes: 0 done, 1 a wrong result (named on standard error), 2 the run
// itself could not be made (bad switch, a program that would not start).
#include <cstdint>
#include <functional>
#include <string>

#include "bench/bench_report.h"

namespace quorlen::bench {

struct TBenchOptions {
  bool shortRun = false;
  bool longRun = false;
  uint64_t seed = 1;
  std::string jsonPath;
  bool fault = false;
  int runs = 1;
};

int RunBenchmark(int argc, char** argv, const std::string& name,
                 const std::function<void(const TBenchOptions&, TBenchReport&)>& measure);

}  // namespace quorlen::bench
