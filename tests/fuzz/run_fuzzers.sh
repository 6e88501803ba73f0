#!/usr/bin/env bash
# Runs the request-parser fuzz targets of a fuzz build folder. Each replays
# its seed corpus (tests/fuzz/corpus/<target>) and what it found before, then
# fuzzes for the given number of seconds with the words of its format
# (tests/fuzz/dict/<target>.dict); several targets run side by side.
# A crash leaves its input in <work>/<target>/crash-* and fails the run; the
# target's log names the run's seed, and "<fuzzer> -seed=N" repeats the run.
#
#   run_fuzzers.sh [--fresh] <fuzz build folder> <work folder> <seconds> [target...]
#
# --fresh starts from the seed corpus alone (the short runs of `make test`);
# without it the inputs found so far are kept for the next run.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
fresh=0
if [ "${1:-}" = --fresh ]; then
  fresh=1
  shift
fi
if [ $# -lt 3 ]; then
  echo "usage: $0 [--fresh] <fuzz build folder> <work folder> <seconds> [target...]" >&2
  exit 2
fi
build=$1 work=$2 seconds=$3
shift 3
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(icv_qv_request xml_request pccharge_request ip_request)

if [ ! -d "$build/tests/fuzz" ]; then
  echo "No fuzz build in $build (it needs clang; scripts/install-deps.sh installs it): fuzzing skipped."
  exit 0
fi

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

run_one() {
  local target=$1
  local dir="$work/$target"
  [ "$fresh" = 1 ] && rm -rf "$dir"
  mkdir -p "$dir/corpus"
  "$build/tests/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict="$here/dict/$target.dict" -print_final_stats=1 -artifact_prefix="$dir/" \
    "$dir/corpus" "$here/corpus/$target" >"$dir/log" 2>&1
}

pids=()
for target in "${targets[@]}"; do
  run_one "$target" &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  log="$work/$target/log"
  if wait "${pids[$i]}"; then
    echo "$target: $(grep -m1 -o 'Seed: [0-9]*' "$log"), $(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | sed 's/.*: //') inputs run, no fault"
  else
    failed=1
    echo "$target: FAILED, its log ($log) ends:"
    tail -n 60 "$log"
    ls "$work/$target"/crash-* "$work/$target"/leak-* "$work/$target"/timeout-* "$work/$target"/oom-* 2>/dev/null
  fi
done
exit $failed
