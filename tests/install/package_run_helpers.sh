# Shared by the tests that run the unpacked package's programs; sourced.
# shellcheck shell=bash
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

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
