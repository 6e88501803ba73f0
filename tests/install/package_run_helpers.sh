# Shared by the tests that run the unpacked package's programs; sourced.
# shellcheck shell=bash
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# reserve_port NAME: a free loopback port in $NAME, held for the test's own
# programs for as long as the test runs (its holder is one of the pids the
# test ends): bound with SO_REUSEADDR and never listening, so no other program
# finds it free or is given it by the system, while the test's server or key
# service, which set SO_REUSEADDR too, may listen on it. A port found free and
# let go could go to another test's program before the test's own binds it.
reserve_port() {
  local told
  # shellcheck disable=SC2154 # $work is the folder of the test that sources this file
  told=$(mktemp "$work/port.XXXXXX")
  python3 -c 'import os, signal, socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0))
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write("%d\n" % s.getsockname()[1])
os.replace(sys.argv[1] + ".tmp", sys.argv[1])
signal.pause()' "$told" &
  pids+=($!)
  wait_for "$told" '^[0-9][0-9]*$' || { fail "no port could be held"; return 1; }
  printf -v "$1" '%s' "$(cat "$told")"
}

# wait_for FILE TEXT: until FILE holds TEXT (30 s at most).
wait_for() {
  local tries=0
  until grep -qs -- "$2" "$1"; do
    tries=$((tries + 1))
    [ "$tries" -le 300 ] || return 1
    sleep 0.1
  done
}

# Sets service, group and member to ids from $1 up that no account or group of
# the machine has (service and group share one; member is the next).
free_ids() {
  local base=$1
  while getent passwd "$base" >/dev/null || getent passwd $((base + 1)) >/dev/null || getent group "$base" >/dev/null; do
    base=$((base + 2))
  done
  # shellcheck disable=SC2034 # read by the tests that source this file
  service=$base group=$base member=$((base + 1))
}
