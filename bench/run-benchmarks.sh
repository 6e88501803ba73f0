#!/bin/sh
# Runs every benchmark in full, one after another, prints their figures as one
# table and writes the entries to BUILD_DIR/bench/results.json with the seed
# and the machine's core count. A benchmark that finds a wrong result names it
# and the run ends non-zero; no rate fails it. Each benchmark runs pinned to
# the cores BENCH_CORES names (default 0,1; "all" for none), so the server and
# its bare baselines share the same cores and their ratios compare alike.
# Each benchmark is measured BENCH_RUNS times (default 3), one run after
# another: each figure is the median of the runs, shown with their minimum and
# maximum and with the machine's load average at each run's start and end.
#
#   bench/run-benchmarks.sh [BUILD_DIR]        (BENCH_SEED=N for another seed)
set -eu

BUILD_DIR=${1:-build}
OUT=$BUILD_DIR/bench
SEED=${BENCH_SEED:-1}
CORES=$(nproc)
PIN=${BENCH_CORES:-0,1}
RUNS=${BENCH_RUNS:-3}
pinned() {
  if [ "$PIN" = all ] || ! command -v taskset >/dev/null 2>&1; then
    "$@"
  else
    taskset -c "$PIN" "$@"
  fi
}

printf 'Quorlen benchmarks, full runs: seed %s, %s cores, pinned to %s, %s runs each; load average %s\n\n' \
  "$SEED" "$CORES" "$PIN" "$RUNS" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-14s %-52s %12s  %s\n' benchmark figure value unit
status=0
entries=
for name in request_drain slow_host ip_path db_writers merchant_folders server_memory report_detail convert_history \
  due_reversals; do
  rm -f "$OUT/$name.json"
  pinned "$OUT/bench_$name" --seed "$SEED" --runs "$RUNS" --json "$OUT/$name.json" || status=1
  if [ -f "$OUT/$name.json" ]; then
    entries="$entries${entries:+, }$(cat "$OUT/$name.json")"
  fi
done
printf '{"seed": %s, "cores": %s, "runs": %s, "benchmarks": [%s]}\n' "$SEED" "$CORES" "$RUNS" "$entries" >"$OUT/results.json"
printf '\nWritten: %s\n' "$OUT/results.json"
exit $status
