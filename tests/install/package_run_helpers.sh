# Shared by the tests that run the unpacked package's programs; sourced.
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
