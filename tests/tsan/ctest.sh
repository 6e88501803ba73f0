#!/usr/bin/env bash
# Runs CTest in the thread-sanitizer build folder with ThreadSanitizer's
# settings, which every program the tests start inherits: a race ends the
# program that shows it (exit code 66); the reports found inside Qt and the
# other system libraries, which are not built with ThreadSanitizer, are
# suppressed by tsan.supp, each with its reason. The arguments after the
# folder go to ctest, e.g.
#
#   tests/tsan/ctest.sh build-tsan -L tsan -R WindowCommands
#
# A test program's own race fails its test on its output. A program a test
# starts (the server, the link programs and the key service it starts in
# turn) is seldom waited for by whoever started it, and its output goes
# where nobody reads: its reports go to a folder of its test's own below
# <folder>/tsan-reports (the sanitizer's log_path, set by the test program
# for the programs it starts, tests/support/started_program_reports.h). The
# test fails when its folder holds a report at its end; once every test has
# run, the programs still running (a link program waiting out its idle time)
# are waited for and every folder is read again: any report fails the run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 1 ]; then
  echo "usage: $0 <thread-sanitizer build folder> [ctest arguments...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
# halt_on_error: a race is a failure, not a line in a log no one reads.
# second_deadlock_stack: both stacks of a lock-order report.
# ignore_noninstrumented_modules: the copies, allocations and frees that Qt
# and the other system libraries make through the C library are not taken
# for accesses of their callers. Those libraries are not built with
# ThreadSanitizer: the order they keep between their own threads (Qt's
# thread pool, its posted events) goes through their own locks and futexes,
# which it cannot see, so each of those copies would be reported against
# another of Qt's own. The accesses of the project's code, all compiled with
# ThreadSanitizer, are all still checked.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:exitcode=66:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$here/tsan.supp:print_suppressions=0}
# The programs run several times slower under ThreadSanitizer: the
# real-server tests wait this many times longer for them.
export QUORLEN_TEST_WAIT_SCALE=${QUORLEN_TEST_WAIT_SCALE:-4}
reports=$build/tsan-reports
rm -rf "$reports"
mkdir -p "$reports"
cd "$build"
# Given to ctest only: a process that carries it was started by a test of this run.
status=0
QUORLEN_TSAN_REPORTS=$reports ctest "$@" || status=$?

# A process of this run still going (the link programs end a few seconds
# after their last client, several times slower here).
still_running() {
  local environ
  for environ in /proc/[0-9]*/environ; do
    if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "QUORLEN_TSAN_REPORTS=$reports"; then return 0; fi
  done
  return 1
}
deadline=$((SECONDS + 30 * QUORLEN_TEST_WAIT_SCALE))
while still_running && [ $SECONDS -lt $deadline ]; do sleep 1; done
if still_running; then
  echo "tsan: programs of this run still run after $((30 * QUORLEN_TEST_WAIT_SCALE)) s; their reports, if any, come too late" >&2
fi

found=$(find "$reports" -type f | sort)
if [ -n "$found" ]; then
  echo "tsan: programs the tests started reported races:" >&2
  while IFS= read -r report; do
    test=$(basename "$(dirname "$report")")
    echo "==== $test: $(basename "$report")" >&2
    cat "$report" >&2
  done <<<"$found"
  [ $status -ne 0 ] || status=1
fi
exit $status
