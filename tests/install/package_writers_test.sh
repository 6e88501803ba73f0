#!/usr/bin/env bash
# Points of sale of the group writing their requests as they really do, to
# the package's server running as the service user (as in
# package_group_test.sh): a member that writes a sale in two parts seconds
# apart with the file open, with the usual umask 022 (a file the service user
# may read but not write), and a member that closes its request, opens it
# again and appends the rest while it is answered. Twice: with the unit's
# capabilities (a read lease on the member's file tells its writer is still
# there) and without CAP_LEASE (the close event of the writer does). Each time
#  - the paused sale is charged its whole amount, once;
#  - while it is held (the server stopped as its answer is written) no file
#    of the root holds its card number in clear: the member's 0644 file was
#    moved into a hold file of the server's own, encrypted;
#  - the rest appended while the first part was answered is moved aside,
#    never answered over the first part's approval, and the log and the audit
#    name both.
# Needs root; skipped (77) without it.
#   package_writers_test.sh <folder with the package>
set -uo pipefail

deb=$(find "$1" -maxdepth 1 -name 'quorlen_*.deb' 2>/dev/null | sort | head -1)
[ -n "$deb" ] || { echo "FAIL: no package in $1"; exit 1; }
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: needs root to run the server as a service user and the point of sale as a member of its group"
  exit 77
fi
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill -CONT "$pid" 2>/dev/null
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=package_run_helpers.sh
. "$(dirname "$0")/package_run_helpers.sh"
chmod 0755 "$work"
umask 022

free_ids 61400

pkg=$work/pkg
root=$work/root
dpkg-deb -x "$deb" "$pkg" || { echo "FAIL: dpkg-deb"; exit 1; }
for folder in "$root" "$root/run" "$root/etc"; do
  mkdir -p "$folder" && chown "$service:$group" "$folder" && chmod 2770 "$folder"
done
# Set by reserve_port.
port='' key_port=''
reserve_port port
reserve_port key_port
unit_caps=$(sed -n 's/^AmbientCapabilities=//p' "$pkg/usr/lib/systemd/system/quorlen-server.service" |
            tr 'A-Z ' 'a-z,' | sed 's/cap_/+/g')
[[ ,$unit_caps, == *,+lease,* ]] || fail "the server's unit does not give CAP_LEASE: $unit_caps"
caps=$unit_caps
# as UID COMMAND...: as in package_group_test.sh; the service user with $caps.
# With AS_EXEC set the command takes the caller's process (its pid is $!).
# QUORLEN_TEST_STOP_AT passes through (the server stops as it writes an answer).
as() {
  local uid=$1
  shift
  local -a privileges=()
  if [ "$uid" = "$service" ]; then
    privileges=(--no-new-privs --inh-caps="-all,$caps" --ambient-caps="-all,$caps" --bounding-set="-all,$caps")
  fi
  mkdir -p "$work/home-$uid/runtime" && chown -R "$uid:$group" "$work/home-$uid" && chmod 0700 "$work/home-$uid/runtime"
  ${AS_EXEC:+exec} env -i PATH=/usr/bin:/bin HOME="$work/home-$uid" XDG_RUNTIME_DIR="$work/home-$uid/runtime" \
    QUORLEN_ROOT="$root" QT_QPA_PLATFORM=offscreen QUORLEN_TEST_STOP_AT="${QUORLEN_TEST_STOP_AT:-}" \
    QUORLEN_KEY_SERVICE_PORT="$key_port" QUORLEN_EVENTLOG_FILE="$work/home-$uid/events.log" \
    setpriv --reuid="$uid" --regid="$group" --groups="$group" "${privileges[@]}" -- "$@"
}

out=$(as "$service" "$pkg/usr/lib/quorlen/quorlen-prepare-root" "$root" 2>&1) || fail "the preparation failed: $out"
out=$(as "$service" "$pkg/usr/lib/quorlen/QorlnSrvDefaults" --port "$port" 2>&1) ||
  fail "quorlen-setup failed: $out"
# The service itself takes the background process, so that the clean-up ends it.
AS_EXEC=1 as "$service" "$pkg/usr/lib/quorlen/VURazodiru" --foreground >"$work/keyservice.out" 2>&1 &
pids+=($!)
wait_for "$work/keyservice.out" "listening on port" || fail "the key service did not start: $(cat "$work/keyservice.out")"

merchant=$root/Quorlen/Transactions/Merchant1
log=$root/Quorlen/QorlnSrv.log
events=$work/home-$service/events.log
card=4111111111111111
sale="C1,CLERK1,1001,$card,3012,100.06,55555,1 MAIN ST,123"
first=${sale%%00.06,*}  # "...,3012,1": charged 1.00 when taken alone

# until_stopped PID: until the process has stopped itself (30 s at most).
until_stopped() {
  local tries=0
  until [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = T ]; do
    tries=$((tries + 1))
    [ "$tries" -le 300 ] && kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
}
# write_as_member NAME PYTHON: the member's point of sale, umask 022, writing
# the request file NAME of the merchant's folder through `f` (its own file
# when it makes it: 0644); the sale's two parts are sys.argv[2] and [3].
write_as_member() {
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  as "$member" sh -c 'umask 022 && exec python3 -c "$0" "$@"' "import sys, time
f = open(sys.argv[1], 'ab', buffering=0)
$2" "$merchant/$1" "$first" "${sale#"$first"}"$'\r\n'
}

# How often the log says the server started (0 before it exists).
starts() {
  local count
  count=$(grep -cs "Quorlen Server Started" "$log")
  echo "${count:-0}"
}
# One run of the server as the service user with the capabilities $caps.
run_writers() {
  local setup=$1 pid started
  started=$(starts)
  AS_EXEC=1 QUORLEN_TEST_STOP_AT=answer-written as "$service" "$pkg/usr/lib/quorlen/QorlnSrv" /T >"$work/$setup.out" 2>&1 &
  pid=$!
  pids+=("$pid")
  local tries=0
  until [ "$(starts)" -gt "$started" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ] || ! kill -0 "$pid" 2>/dev/null; then
      fail "$setup: the server did not start: $(cat "$work/$setup.out")"
      return 1
    fi
    sleep 0.1
  done

  # The sale in two parts, two seconds apart, the file open all along.
  write_as_member "PAUSED-$setup.req" "f.write(sys.argv[2].encode()); time.sleep(2); f.write(sys.argv[3].encode())" \
    || fail "$setup: the member cannot write its request"
  until_stopped "$pid" || { fail "$setup: the paused sale was not answered"; return 1; }
  [ "$(stat -c %u "$merchant/PAUSED-$setup.hld" 2>/dev/null)" = "$service" ] ||
    fail "$setup: the held request is not in a file of the server's own: $(ls -ln "$merchant")"
  clear=$(grep -rlF "$card" "$root")
  [ -z "$clear" ] || fail "$setup: the card number is in clear in ${clear//$root\//}"
  grep -q "Cannot overwrite" "$log" && fail "$setup: the held request could not be written over: $(grep "Cannot overwrite" "$log")"
  kill -CONT "$pid"
  wait_for "$merchant/PAUSED-$setup.ans" '"Y' || fail "$setup: the paused sale was not approved: $(cat "$merchant/PAUSED-$setup.ans" 2>&1)"
  grep "PAUSED-$setup" "$events" | grep -q "100.06" || fail "$setup: the paused sale was not charged 100.06: $(grep "PAUSED-$setup" "$events")"

  # Written, closed, opened again and the rest appended while it is answered.
  write_as_member "APPEND-$setup.req" "f.write(sys.argv[2].encode())" || fail "$setup: the member cannot write its request"
  until_stopped "$pid" || { fail "$setup: the first part was not answered"; return 1; }
  write_as_member "APPEND-$setup.req" "f.write(sys.argv[3].encode())" || fail "$setup: the member cannot append"
  kill -CONT "$pid"
  wait_for "$merchant/APPEND-$setup.ans" '"Y' || fail "$setup: the first part was not approved"
  local answer
  answer=$(cat "$merchant/APPEND-$setup.ans")
  wait_for "$log" "APPEND-$setup.req was made while" || fail "$setup: the appended rest was not set aside: $(tail -20 "$log")"
  [ "$(cat "$merchant/APPEND-$setup.ans")" = "$answer" ] || fail "$setup: the first part's answer was overwritten: $(cat "$merchant/APPEND-$setup.ans")"
  [ ! -e "$merchant/APPEND-$setup.req" ] || fail "$setup: the appended rest is still in the folder"
  grep -q "APPEND-$setup.ans), as more written" "$events" || fail "$setup: the audit does not name the answer"
  grep "APPEND-$setup" "$events" | grep -q " 1.00" || fail "$setup: the first part was not charged 1.00: $(grep "APPEND-$setup" "$events")"

  as "$service" "$pkg/usr/lib/quorlen/QorlnSrv" /SHUTDOWN >>"$work/$setup.out" 2>&1 || fail "$setup: /SHUTDOWN failed"
  wait "$pid"
}
run_writers lease
caps=$(tr ',' '\n' <<<"$unit_caps" | grep -vx +lease | paste -sd,)
run_writers close-event

[ "$failures" -eq 0 ] || { cat "$work/lease.out" "$work/close-event.out" "$log" 2>/dev/null | tail -80; exit 1; }
echo "$(basename "$deb"): paused and appending members charged whole, no approval overwritten, no card number in clear"
