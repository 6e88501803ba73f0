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
# Unless BENCH_LONG=1, the detail report runs at its short size (10,000 rows),
# the history conversion at its short size (4,000 records) and the drain
# without its smallest and largest sizes (none of them carries a goal): at its
# full size (1,000,000 rows, laid out into a PDF) one run of the detail report
# takes most of an hour on two cores, and three runs of the conversion of
# 1,000,000 records over ten minutes.
#
#   bench/run-benchmarks.sh [BUILD_DIR]        (BENCH_SEED=N for another seed)
set -eu

BUILD_DIR=${1:-build}
OUT=$BUILD_DIR/bench
SEED=${BENCH_SEED:-1}
CORES=$(nproc)
PIN=${BENCH_CORES:-0,1}
RUNS=${BENCH_RUNS:-3}
LONG=${BENCH_LONG:-0}
pinned() {
  if [ "$PIN" = all ] || ! command -v taskset >/dev/null 2>&1; then
    "$@"
  else
    taskset -c "$PIN" "$@"
  fi
}

size() {
  if [ "$LONG" = 1 ]; then
    echo --long
  elif [ "$1" = report_detail ] || [ "$1" = convert_history ]; then
    echo --short
  fi
}

printf 'Quorlen benchmarks: seed %s, %s cores, pinned to %s, %s runs each, the detail report and the conversion %s; load average %s\n\n' \
  "$SEED" "$CORES" "$PIN" "$RUNS" "$([ "$LONG" = 1 ] && echo 'at full size' || echo 'short (BENCH_LONG=1: full)')" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-14s %-52s %12s  %s\n' benchmark figure value unit
status=0
entries=
start=$(date +%s)
for name in request_drain slow_host ip_path db_writers merchant_folders server_memory long_values_memory report_detail \
  convert_history due_reversals idle_programs; do
  rm -f "$OUT/$name.json"
  began=$(date +%s)
  # shellcheck disable=SC2046 # the size is one switch or none
  pinned "$OUT/bench_$name" $(size "$name") --seed "$SEED" --runs "$RUNS" --json "$OUT/$name.json" || status=1
  printf '%-14s %-52s %12s  %s\n' "$name" "time taken, all runs" "$(($(date +%s) - began))" s
  if [ -f "$OUT/$name.json" ]; then
    entries="$entries${entries:+, }$(cat "$OUT/$name.json")"
  fi
done
printf '{"seed": %s, "cores": %s, "runs": %s, "long": %s, "benchmarks": [%s]}\n' "$SEED" "$CORES" "$RUNS" \
  "$([ "$LONG" = 1 ] && echo true || echo false)" "$entries" >"$OUT/results.json"
printf '\nWritten: %s (%s s in all; load average %s)\n' "$OUT/results.json" "$(($(date +%s) - start))" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
