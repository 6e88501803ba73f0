#!/usr/bin/env bash
# The package's permission model with two users, as on an installed system:
# the package unpacked into a temporary folder, a fresh root made as the
# postinst makes it (the service user's, group-writable, setgid) and prepared
# as the service user, then
#  - the service user's key service and server run (and the server ends);
#  - a second user, a member of the group only, runs the server and drops a
#    request file as a point of sale of the group does: it is answered; the
#    service user's server then writes on in the log the member's started;
#  - every folder and file of the root has the mode of the administrator
#    guide's table,
#    whatever the umask (022 here, a desktop's usual one);
#  - a server that cannot take its instance lock (an older installation's
#    lock file the member cannot open) or whose key service cannot run ends
#    with a non-zero status and the reason, never with 0;
#  - what the service runs by is out of the member's reach: the key service's
#    folder, a key store (refused and logged with the member), the lock of
#    run/ by which the programs see the key service (held by a member, the
#    service still starts), and the server's lock (held by a member, the
#    service user's server ends non-zero saying who holds it);
#  - the units carry the groups, the capability and the hardening settings,
#    read nothing from the root, hold the key service's port by its socket
#    unit, try again for as long as they fail, leave the clients' processes
#    visible, systemd-analyze scores each at most 2.0 where it is installed,
#    and ping answers under the server unit's capability where it is installed.
# The service user's programs run with the unit's capabilities and no new
# privileges (setpriv); the rest of the unit's sandbox needs systemd.
# The users are numeric ids that no account holds (setpriv), so nothing of the
# machine changes. Needs root; skipped (77) without it.
#   package_group_test.sh <folder with the package> <tests/peers folder>
set -uo pipefail

deb=$(find "$1" -maxdepth 1 -name 'quorlen_*.deb' 2>/dev/null | sort | head -1)
[ -n "$deb" ] || { echo "FAIL: no package in $1"; exit 1; }
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: needs root to run the programs as a service user and a member of its group"
  exit 77
fi
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  # What the programs started themselves (the link servers, a key service).
  end_programs "$work/pkg/"
  rm -rf "$work"
}
# end_programs PREFIX: ends the processes whose program's path starts so.
# One look at /proc: a readlink started for each process of a busy machine
# took minutes.
end_programs() {
  local exe pid
  while IFS= read -r exe; do
    pid=${exe#/proc/}
    pid=${pid%/exe}
    kill "$pid" 2>/dev/null
    while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  done < <(find /proc -mindepth 2 -maxdepth 2 -path '/proc/[0-9]*/exe' -lname "$1*" 2>/dev/null)
}
trap cleanup EXIT
# shellcheck source=package_run_helpers.sh
. "$(dirname "$0")/package_run_helpers.sh"
chmod 0755 "$work"
umask 022

free_ids 61300

pkg=$work/pkg
root=$work/root
dpkg-deb -x "$deb" "$pkg" || { echo "FAIL: dpkg-deb"; exit 1; }
units=$pkg/usr/lib/systemd/system

# The postinst's root: its folders the service user's, group-writable, setgid.
for folder in "$root" "$root/run" "$root/etc"; do
  mkdir -p "$folder" && chown "$service:$group" "$folder" && chmod 2770 "$folder"
done
chmod +t "$root"
# Set by reserve_port.
port='' key_port=''
reserve_port port
reserve_port key_port
# The capabilities the server's unit gives (setpriv's names): the service
# user's programs run with them and no new privileges, as under the unit.
unit_caps=$(sed -n 's/^AmbientCapabilities=//p' "$units/quorlen-server.service" | tr 'A-Z ' 'a-z,' | sed 's/cap_/+/g')
# as UID COMMAND...: the command as that user with the group as its only
# group, in the environment the programs see on the installed system.
as() {
  local uid=$1
  shift
  local -a privileges=()
  if [ "$uid" = "$service" ]; then
    privileges=(--no-new-privs --inh-caps="-all,$unit_caps" --ambient-caps="-all,$unit_caps"
                --bounding-set="-all,$unit_caps")
  fi
  mkdir -p "$work/home-$uid/runtime" && chown -R "$uid:$group" "$work/home-$uid" && chmod 0700 "$work/home-$uid/runtime"
  env -i PATH=/usr/bin:/bin HOME="$work/home-$uid" XDG_RUNTIME_DIR="$work/home-$uid/runtime" \
    QUORLEN_ROOT="$root" QT_QPA_PLATFORM=offscreen \
    QUORLEN_KEY_SERVICE_PORT="$key_port" QUORLEN_EVENTLOG_FILE="$work/home-$uid/events.log" \
    setpriv --reuid="$uid" --regid="$group" --groups="$group" "${privileges[@]}" -- "$@"
}

out=$(as "$service" "$pkg/usr/lib/quorlen/quorlen-prepare-root" "$root" 2>&1) || fail "the preparation failed: $out"
out=$(as "$service" "$pkg/usr/lib/quorlen/QorlnSrvDefaults" --port "$port" 2>&1) ||
  fail "quorlen-setup failed: $out"
# Root's run of quorlen-setup on the service user's root: it acts as the
# root's owner, but writes the headless server's options (root's, outside the
# root, in a folder only root may write) before it becomes that user.
options=$work/etc-quorlen/quorlen-server.env
out=$(env -i PATH=/usr/bin:/bin QUORLEN_ROOT="$root" QUORLEN_SERVER_OPTIONS_FILE="$options" \
  "$pkg/usr/lib/quorlen/QorlnSrvDefaults" --training on 2>&1) || fail "quorlen-setup --training on as root failed: $out"
[ "$(stat -c %U "$options" 2>/dev/null)" = root ] || fail "the server's options are not root's: $(ls -l "$options" 2>&1)"
grep -qx 'QUORLEN_SERVER_OPTIONS=/T' "$options" || fail "the server's options do not say training: $(cat "$options" 2>&1)"
as "$service" "$pkg/usr/lib/quorlen/VURazodiru" --foreground >"$work/keyservice.out" 2>&1 &
pids+=($!)

wait_for "$work/keyservice.out" "listening on port" || fail "the key service did not start: $(cat "$work/keyservice.out")"

log=$root/Quorlen/QorlnSrv.log
# run_server UID NAME: the server in training mode as that user, until it
# logs its start; then ended through /SHUTDOWN. Its status is in NAME.status.
# How often the log says the server started (0 before it exists).
starts() {
  local count
  count=$(grep -cs "Quorlen Server Started" "$log")
  echo "${count:-0}"
}
run_server() {
  local started
  started=$(starts)
  as "$1" "$pkg/usr/lib/quorlen/QorlnSrv" /T >"$work/$2.out" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local tries=0
  until [ "$(starts)" -gt "$started" ]; do
    tries=$((tries + 1))
    # A minute, as the suite's other server starts have on a busy machine.
    if [ "$tries" -gt 600 ] || ! kill -0 "$pid" 2>/dev/null; then
      fail "$2: the server did not start: $(cat "$work/$2.out")"
      return 1
    fi
    sleep 0.1
  done
  # A sale is what opens the key material: the upgraded service user's server
  # takes one too, so that it meets the file an older build left stricter.
  case $2 in member* | service-upgraded) drop_request ;; esac
  as "$1" "$pkg/usr/lib/quorlen/QorlnSrv" /SHUTDOWN >>"$work/$2.out" 2>&1 || fail "$2: /SHUTDOWN failed"
  wait "$pid"
  echo $? >"$work/$2.status"
}
# A sale dropped into the merchant's folder by a point of sale of the group
# (written under a temporary name, then renamed), answered in training mode.
drop_request() {
  local merchant=$root/Quorlen/Transactions/Merchant1
  printf 'C1,CLERK1,1001,4111111111111111,3012,25.00,55555,1 MAIN ST,123\r\n' |
    as "$member" sh -c "cat >'$merchant/SALE1.tmp' && mv '$merchant/SALE1.tmp' '$merchant/SALE1.req'" ||
    fail "the member cannot drop a request"
  wait_for "$merchant/SALE1.ans" '"YTRNING"' || fail "the member's request was not answered: $(cat "$merchant/SALE1.ans" 2>&1)"
  # Taken away as the point of sale takes its answers.
  as "$member" rm -f "$merchant/SALE1.ans"
}

run_server "$service" service
# The member's server starts a fresh log, which the service user's server
# then adds to: each takes the other's files of the group as the root's own.
rm -f "$log"
run_server "$member" member
[ "$(stat -c %u "$log" 2>/dev/null)" = "$member" ] || fail "the member's server did not start the log"
run_server "$service" service-again
for who in service member service-again; do
  [ "$(cat "$work/$who.status" 2>/dev/null)" = 0 ] || fail "the $who's server ended with $(cat "$work/$who.status" 2>/dev/null): $(cat "$work/$who.out")"
done

# The administrator guide's table: folders 2770, the root itself 3770 (a user's own
# local-server folder 0700);
# the key service's key 0600; the database 0660; nothing for others.
while IFS= read -r line; do
  mode=${line%% *} path=${line#* }
  case $path in
    "$root") want=3770 ;;
    "$root"/run/local_servers.*|"$root"/keyservice) want=700 ;;
    *) want=2770 ;;
  esac
  [ "$mode" = "$want" ] || fail "the folder ${path#"$root"/} is $mode, not $want"
done < <(find "$root" -type d -printf '%m %p\n')
others=$(find "$root" -type f -perm /0007 -printf '%m %P\n')
[ -z "$others" ] || fail "files that others may use: $others"
wrong_group=$(find "$root" ! -group "$group" -printf '%P\n')
[ -z "$wrong_group" ] || fail "files not of the root's group: $wrong_group"
expect_mode() {
  local path
  path=$(find "$root" -path "$root/$1" -printf '%m' | head -c 4)
  [ "$path" = "$2" ] || fail "$1 is ${path:-missing}, not $2"
}
# The key service's own folder, and its key once one is set (a key change).
expect_mode keyservice 700
[ ! -e "$root/keyservice/keyservice.key" ] || expect_mode keyservice/keyservice.key 600
expect_mode keyservice/keyservice.lock 600
expect_mode etc/keys.ini 640
expect_mode Quorlen/History/tran.qdb 660
expect_mode Quorlen/QorlnSrv.ini 640
expect_mode "run/Global_Quorlen Server Exclusive.lock" 660

# A lock file the member cannot open (an older installation made it 0640) is
# a failure with its reason, not another server.
lock="$root/run/Global_Quorlen Server Exclusive.lock"
chown "$service:$group" "$lock" && chmod 0640 "$lock"
as "$member" timeout 60 "$pkg/usr/lib/quorlen/QorlnSrv" /T >"$work/locked.out" 2>&1
status=$?
[ "$status" -ne 0 ] || fail "a server that cannot take its lock ended with 0: $(cat "$work/locked.out")"
grep -q "Global_Quorlen Server Exclusive.lock.*Permission denied" "$work/locked.out" ||
  fail "the lock's failure is not named: $(cat "$work/locked.out")"

# A root an older build left stricter than the table (the lock 0640, the log
# 0600, run 0700 and keys.ini 0600, all the service user's): the service
# user's server, the first to run after the upgrade, brings them to the table
# as it opens them, and the member's server then starts and is answered.
chown "$service:$group" "$log" "$root/etc/keys.ini" && chmod 0600 "$log" "$root/etc/keys.ini"
chmod 0700 "$root/run"
run_server "$service" service-upgraded
run_server "$member" member-upgraded
for who in service-upgraded member-upgraded; do
  [ "$(cat "$work/$who.status" 2>/dev/null)" = 0 ] || fail "after the upgrade, the ${who%-*}'s server ended with $(cat "$work/$who.status" 2>/dev/null): $(cat "$work/$who.out")"
done
expect_mode "run/Global_Quorlen Server Exclusive.lock" 660
expect_mode Quorlen/QorlnSrv.log 660
expect_mode run 2770
expect_mode etc/keys.ini 640

# What the service runs by is out of the member's reach: its key folder (the
# member can neither put a key there nor remove the lock), a key store (refused
# and logged with the member's user), and the locks of run/ (a member holding
# them keeps neither the key service nor the server's unit down for good).
as "$member" sh -c "echo key >'$root/keyservice/keyservice.key'" 2>/dev/null &&
  fail "a member wrote into the key service's folder"
as "$member" rm -f "$root/keyservice/keyservice.lock" 2>/dev/null
[ -e "$root/keyservice/keyservice.lock" ] || fail "a member removed the key service's lock"
# Nor one folder up: the key folder, run/ and etc/ stay where they are, and
# the member cannot put a folder of its own in the key folder's place.
for entry in keyservice run etc; do
  as "$member" mv "$root/$entry" "$root/.moved" 2>/dev/null && fail "a member moved $entry aside"
done
[ -d "$root/keyservice" ] || fail "the key service's folder is gone"
# setkey UID: a bare key store sent as that user; prints the reply.
setkey() {
  as "$1" python3 -c 'import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.sendall(b"12/13/26 10:00:00|61027|<SETKEY>|00112233445566778899AABBCCDDEEFF\x04\r\n")
s.settimeout(10)
print(repr(s.recv(100)))' "$key_port"
}
reply=$(setkey "$member" 2>&1)
[ "$reply" = "b''" ] || fail "a member's key store was answered: $reply"
grep -q "refused a key store asked by user $member" "$work/home-$service/events.log" ||
  fail "a member's key store is not logged with the member: $(tail -3 "$work/home-$service/events.log")"
# A member holds the lock of run/ by which the programs see the key service:
# the service, started again, runs all the same.
holders=()
hold_lock() {
  as "$1" python3 -c 'import fcntl, os, struct, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.fcntl(fd, 37, struct.pack("hhqqi", fcntl.F_RDLCK, 0, 0, 0, 0))  # F_OFD_SETLK
open(sys.argv[2], "w").close()
deadline = time.time() + 120
while os.path.exists(sys.argv[2]) and time.time() < deadline: time.sleep(0.1)' "$2" "$3" &
  pids+=($!)
  holders+=($!)
  local tries=0
  until [ -e "$3" ] || [ "$tries" -gt 300 ]; do tries=$((tries + 1)); sleep 0.1; done
}
end_programs "$pkg/usr/lib/quorlen/VURazodiru"
hold_lock "$member" "$root/run/Global_Quorlen Security.lock" "$work/home-$member/holds-beacon"
as "$service" "$pkg/usr/lib/quorlen/VURazodiru" --foreground >"$work/keyservice-again.out" 2>&1 &
pids+=($!)
wait_for "$work/keyservice-again.out" "listening on port" ||
  fail "a member's hold of run/'s lock kept the key service off: $(cat "$work/keyservice-again.out")"
# The server's lock held by a member: the service user's server (the headless
# unit's) ends non-zero and says who holds it, so its unit tries again.
hold_lock "$member" "$lock" "$work/home-$member/holds-server-lock"
as "$service" timeout 60 "$pkg/usr/lib/quorlen/QorlnSrv" /T >"$work/held.out" 2>&1
status=$?
if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
  fail "a server whose lock a member holds ended with $status: $(cat "$work/held.out")"
fi
# The kernel names no holder of an open-file lock to another user: the
# member's process is named where it can be seen, and never taken for a server.
grep -Eq "is held by (process [0-9]* \(python3\) of user $member, not a Quorlen server|a process of another user, which this user cannot see)" \
  "$work/held.out" || fail "the lock's holder is not said: $(cat "$work/held.out")"
# The member's own server sees its process.
as "$member" timeout 60 "$pkg/usr/lib/quorlen/QorlnSrv" /T >"$work/held-member.out" 2>&1
grep -q "is held by process [0-9]* (python3) of user $member, not a Quorlen server" "$work/held-member.out" ||
  fail "the lock's holder is not named to its own user: $(cat "$work/held-member.out")"
rm -f "$work/home-$member"/holds-*
for pid in "${holders[@]}"; do wait "$pid" 2>/dev/null; done

# A key service that cannot run (its port held by another listener, so it
# cannot be started either) ends the server with a non-zero status.
end_programs "$pkg/usr/lib/quorlen/VURazodiru"
python3 -c 'import socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); open(sys.argv[2], "w").close(); time.sleep(120)' \
  "$key_port" "$work/listening" &
pids+=($!)
tries=0
until [ -e "$work/listening" ] || [ "$tries" -gt 300 ]; do tries=$((tries + 1)); sleep 0.1; done
as "$member" timeout 60 "$pkg/usr/lib/quorlen/QorlnSrv" /T >"$work/nokey.out" 2>&1
status=$?
[ "$status" -ne 0 ] || fail "a server without its key service ended with 0: $(cat "$work/nokey.out")"
grep -q "Security Service was not detected" "$work/nokey.out" || fail "no word of the key service: $(cat "$work/nokey.out")"

# The units: the modem's group, ping's and the leases' capabilities and nothing more, the
# hardening settings, both scored below 2.5 where systemd-analyze is.
server_unit=$units/quorlen-server.service key_unit=$units/VURazodiru.service
for setting in SupplementaryGroups=dialout 'AmbientCapabilities=CAP_NET_RAW CAP_LEASE' \
               'CapabilityBoundingSet=CAP_NET_RAW CAP_LEASE'; do
  grep -qx "$setting" "$server_unit" || fail "quorlen-server.service lacks $setting"
done
grep -qx "CapabilityBoundingSet=" "$key_unit" || fail "VURazodiru.service keeps capabilities"
# What the units run by is root's: no setting read from the root, which the
# group writes (the members' environment file there is never read), the key
# service's port held by its socket unit, both retried for as long as they
# fail, and the other users' processes visible (a TCP client's groups are
# known only from its process).
if grep -E '^(EnvironmentFile|ExecStart[A-Za-z]*|LoadCredential|ExecSearchPath)=' "$server_unit" "$key_unit" | grep -q /var/lib/quorlen; then
  fail "a unit reads a setting or a program from the root: $(grep -E '^(EnvironmentFile|ExecStart)=' "$server_unit" "$key_unit")"
fi
grep -qx 'EnvironmentFile=-/etc/quorlen/quorlen-server.env' "$server_unit" || fail "the server's options are not root's"
grep -qx 'ListenStream=127.0.0.1:49201' "$units/VURazodiru.socket" || fail "the key service's port is not held by its socket unit"
grep -qx 'Requires=VURazodiru.socket' "$key_unit" || fail "the key service does not take its socket"
for unit in "$server_unit" "$key_unit"; do
  grep -qx 'StartLimitIntervalSec=0' "$unit" || fail "$(basename "$unit") stays failed after a few tries"
  grep -q '^ProtectProc=invisible' "$unit" && fail "$(basename "$unit") hides the clients' processes"
done
# The root's state folder keeps the sticky bit the package gives it (the
# service manager sets this mode at every start), and the headless server has
# a runtime folder of its own (Qt warns at every start without one).
for unit in "$server_unit" "$key_unit"; do
  grep -qx 'StateDirectoryMode=3770' "$unit" || fail "$(basename "$unit") takes the root's sticky bit away"
done
for setting in RuntimeDirectory=quorlen-server RuntimeDirectoryMode=0700 'Environment=XDG_RUNTIME_DIR=%t/quorlen-server'; do
  grep -qx "$setting" "$server_unit" || fail "quorlen-server.service lacks $setting (the server's runtime folder)"
done
for unit in "$server_unit" "$key_unit"; do
  for setting in NoNewPrivileges=yes PrivateTmp=yes ProtectSystem=strict ProtectHome=yes \
                 SystemCallFilter=@system-service SystemCallArchitectures=native 'RestrictAddressFamilies=.*'; do
    grep -qx "$setting" "$unit" || fail "$(basename "$unit") lacks $setting"
  done
done
# The switch back to the IP link waits for the host to answer the system's
# ping: under the unit's capability and no new privileges, ping works.
if [ -x /usr/bin/ping ]; then
  out=$(as "$service" /usr/bin/ping -c 1 -W 5 127.0.0.1 2>&1) || fail "ping fails under the server's unit: $out"
else
  echo "ping is not installed: its run under the unit's capability is not tried"
fi
if command -v systemd-analyze >/dev/null; then
  for unit in "$server_unit" "$key_unit"; do
    score=$(cd "$units" && systemd-analyze security --offline=true "./$(basename "$unit")" 2>&1 |
            sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
    if [ -z "$score" ]; then
      fail "systemd-analyze gave no score for $(basename "$unit")"
    elif ! awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }'; then
      fail "$(basename "$unit") scores $score, above 2.0"
    fi
  done
else
  echo "systemd-analyze is not installed: the units' scores are not measured"
fi

[ "$failures" -eq 0 ] || { cat "$work/member.out" "$work/service.out" 2>/dev/null; exit 1; }
echo "$(basename "$deb"): a member of the group ran the server and was answered; modes by the table; failures non-zero"
