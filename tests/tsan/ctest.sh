#!/usr/bin/env bash
# Runs CTest in the thread-sanitizer build folder with ThreadSanitizer's
# settings, which every program the tests start inherits: a race ends the
# program that shows it (exit code 66), so the test that started it fails;
# the reports found inside Qt and the other system libraries, which are not
# built with ThreadSanitizer, are suppressed by tsan.supp, each with its
# reason. The arguments after the folder go to ctest, e.g.
#
#   tests/tsan/ctest.sh build-tsan -L tsan -R WindowCommands
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 1 ]; then
  echo "usage: $0 <thread-sanitizer build folder> [ctest arguments...]" >&2
  exit 2
fi
build=$1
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
cd "$build"
exec ctest "$@"
