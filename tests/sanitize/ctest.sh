#!/usr/bin/env bash
# Runs CTest in a sanitizer build folder with the sanitizers' settings, which
# every program the tests start inherits: leak detection on, the leaks of
# system libraries in lsan.supp suppressed, undefined behaviour reported with
# its stack. The arguments after the folder go to ctest, e.g.
#
#   tests/sanitize/ctest.sh build-sanitize -R StartedProgram --repeat until-fail:200
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 1 ]; then
  echo "usage: $0 <sanitizer build folder> [ctest arguments...]" >&2
  exit 2
fi
build=$1
shift
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:strict_init_order=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/lsan.supp:print_suppressions=0}
# The real-server tests wait this many times longer for the slower programs.
export QUORLEN_TEST_WAIT_SCALE=${QUORLEN_TEST_WAIT_SCALE:-3}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
exec ctest "$@"
