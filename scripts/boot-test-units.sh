#!/usr/bin/env bash
# The Debian package installed in a fresh Debian 12 system booted with
# systemd-nspawn, as a store's machine has it: the package and its
# dependencies installed with apt, training mode set by root with
# quorlen-setup, the headless server's unit enabled, and then the booted
# system's own systemd starts the key service's socket, the key service and
# the headless server. CI has no systemd to boot, so this runs by hand, as
# root, on a machine that can boot a container.
#
# Usage: sudo scripts/boot-test-units.sh [--keep] <quorlen_*.deb> [cache folder]
#
# The cache folder (default /var/tmp/quorlen-boot-test) keeps the debootstrapped
# Debian 12 root and the downloaded packages between runs; each run boots a
# copy of that root, removed at the end unless --keep is given. Needs
# debootstrap and systemd-container, and Debian's archive (QUORLEN_BOOT_MIRROR,
# default http://deb.debian.org/debian) while installing. The container has
# no network but its own loopback once booted. Prints one line per check and
# exits 0 only when every check holds.
set -uo pipefail

usage() { echo "usage: $0 [--keep] <quorlen_*.deb> [cache folder]" >&2; exit 2; }
keep=no
if [ "${1:-}" = --keep ]; then keep=yes; shift; fi
if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
deb=$(realpath -e "$1" 2>/dev/null) || { echo "no package $1" >&2; exit 2; }
cache=${2:-/var/tmp/quorlen-boot-test}
mirror=${QUORLEN_BOOT_MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" -eq 0 ] || { echo "$0: run as root (debootstrap and systemd-nspawn need it)" >&2; exit 2; }
for tool in debootstrap systemd-nspawn nsenter; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (apt-get install debootstrap systemd-container)" >&2; exit 2; }
done

base=$cache/bookworm
machine=$cache/machine.$$
mkdir -p "$cache/archives/partial" || exit 2

# The base root is made once and only used once whole: a debootstrap cut
# short leaves the folder without the mark and is made again.
if [ ! -e "$base/.quorlen-base-complete" ]; then
  echo "making the Debian 12 root in $base (once)"
  rm -rf "$base"
  if ! debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus,apt,ca-certificates \
      bookworm "$base" "$mirror" >"$cache/debootstrap.log" 2>&1; then
    echo "FAIL: debootstrap (see $cache/debootstrap.log)"
    exit 1
  fi
  # The package's libraries may need the point releases' and the security
  # updates' versions, as on an up-to-date store machine.
  cat >"$base/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://security.debian.org/debian-security bookworm-security main
EOF
  echo quorlen-boot-test >"$base/etc/hostname"
  touch "$base/.quorlen-base-complete"
fi

nspawn_pid=
cleanup() {
  if [ -n "$nspawn_pid" ] && kill -0 "$nspawn_pid" 2>/dev/null; then
    # SIGTERM asks the container's systemd for an orderly halt; the second
    # kill ends it if that halt hangs.
    kill -TERM "$nspawn_pid" 2>/dev/null
    timeout 60 tail --pid="$nspawn_pid" -f /dev/null || kill -KILL "$nspawn_pid" 2>/dev/null
    wait "$nspawn_pid" 2>/dev/null
  fi
  if [ "$keep" = yes ]; then
    echo "the container's root is kept in $machine"
  else
    rm -rf "$machine"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

cp -a "$base" "$machine" || { echo "FAIL: copying $base"; exit 1; }
log=$cache/console.log

# in_root COMMAND...: a command in the container's root before it boots (no
# systemd running, the host's network).
in_root() {
  systemd-nspawn -q --register=no --keep-unit --console=pipe -D "$machine" \
    --bind-ro="$deb:/srv/$(basename "$deb")" --bind="$cache/archives:/var/cache/apt/archives" "$@"
}

failures=0
check() {  # check NAME OK? DETAIL
  if [ "$2" = 0 ]; then
    echo "ok:   $1"
  else
    echo "FAIL: $1${3:+: $3}"
    failures=$((failures + 1))
  fi
}

if ! in_root sh -c "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends /srv/$(basename "$deb")" \
    >"$cache/install.log" 2>&1; then
  echo "FAIL: apt could not install $(basename "$deb"):"
  tail -20 "$cache/install.log"
  exit 1
fi
rm -f "$cache/install.log"
check "the package and its dependencies installed with apt" 0
# What a store's administrator does after installing (the Install section
# of docs/administrator-guide.md): training mode, so that no processor is needed, and the headless
# server enabled.
out=$(in_root quorlen-setup --training on 2>&1)
check "quorlen-setup --training on as root" $? "$out"
out=$(in_root systemctl enable quorlen-server.service 2>&1)
check "quorlen-server.service enabled" $? "$out"

systemd-nspawn --register=no --keep-unit --private-network --console=read-only \
  --bind-ro="$deb:/srv/$(basename "$deb")" -D "$machine" -b >"$log" 2>&1 </dev/null &
nspawn_pid=$!

# The container's init is the child of systemd-nspawn in a process namespace
# of its own.
leader=
for _ in $(seq 300); do
  for pid in $(pgrep -P "$nspawn_pid"); do
    if [ "$(readlink "/proc/$pid/ns/pid")" != "$(readlink /proc/self/ns/pid)" ]; then leader=$pid; fi
  done
  [ -n "$leader" ] && break
  kill -0 "$nspawn_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$leader" ]; then
  echo "FAIL: the container did not boot:"
  tail -20 "$log"
  exit 1
fi
inside() { nsenter -t "$leader" -a "$@"; }

# The container's systemd answers only once its bus is up: until then
# systemctl fails at once, so it is asked again until it says the boot ended
# (a busy machine takes its time, up to three minutes).
state=
deadline=$((SECONDS + 300))
while [ "$SECONDS" -lt "$deadline" ]; do
  state=$(timeout 180 nsenter -t "$leader" -a systemctl is-system-running --wait 2>&1)
  case $state in running | degraded) break ;; esac
  kill -0 "$nspawn_pid" 2>/dev/null || break
  sleep 0.5
done
check "the container booted (system $state)" "$([ "$state" = running ] || [ "$state" = degraded ]; echo $?)" \
  "$(tail -5 "$log")"
if [ "$state" = degraded ]; then
  echo "      failed units: $(inside systemctl --failed --no-legend --plain | awk '{print $1}' | tr '\n' ' ')"
fi

# show UNIT PROPERTY: one property's value.
show() { inside systemctl show -P "$2" "$1" 2>/dev/null; }

# port_held: how many sockets listen on 127.0.0.1:49201 (0100007F:C031 in
# /proc/net/tcp, state 0A).
port_held() { inside grep -c ' 0100007F:C031 00000000:0000 0A ' /proc/net/tcp; }
# The socket unit is judged once it has settled (listening, or running with
# its service), not at the first look.
for _ in $(seq 600); do
  listen=$(show VURazodiru.socket Listen)
  sock_state=$(show VURazodiru.socket SubState)
  held=$(port_held)
  { [ "$sock_state" = running ] || [ "$sock_state" = listening ]; } && [ "$held" -ge 1 ] && break
  sleep 0.1
done
check "VURazodiru.socket listening on 127.0.0.1:49201" \
  "$([ "$listen" = "127.0.0.1:49201 (Stream)" ] && { [ "$sock_state" = running ] || [ "$sock_state" = listening ]; } &&
     [ "$held" -ge 1 ]; echo $?)" \
  "Listen=$listen, $sock_state, listening sockets there: $held"

# active UNIT LOGTEXT: the unit runs, has not been restarted, and its program
# wrote LOGTEXT (it started its work, not only its process).
active() {
  local unit=$1 text=$2 journal
  for _ in $(seq 300); do
    journal=$(inside journalctl -q -b -u "$unit" --no-pager 2>/dev/null)
    grep -q -- "$text" <<<"$journal" && break
    sleep 0.1
  done
  local a s n
  a=$(show "$unit" ActiveState) s=$(show "$unit" SubState) n=$(show "$unit" NRestarts)
  check "$unit active ($a/$s, restarts: $n)" \
    "$([ "$a" = active ] && [ "$s" = running ] && [ "$n" = 0 ] && grep -q -- "$text" <<<"$journal"; echo $?)" \
    "$(tail -5 <<<"$journal")"
}
active VURazodiru.service "listening on 127.0.0.1:49201"
# The headless server writes its start to its own log in the root, not to the journal.
for _ in $(seq 300); do
  inside grep -qs "Quorlen Server Started" /var/lib/quorlen/Quorlen/QorlnSrv.log && break
  sleep 0.1
done
active quorlen-server.service ""
main=$(show quorlen-server.service MainPID)
# The process ids are the container's: read inside.
server_env=$(inside cat "/proc/$main/environ" 2>/dev/null | tr '\0' '\n')
server_cmd=$(inside cat "/proc/$main/cmdline" 2>/dev/null | tr '\0' ' ')
server_cmd=${server_cmd% }
server_user=$(inside stat -c %U "/proc/$main" 2>/dev/null)
options=$(inside sed -n 's/^QUORLEN_SERVER_OPTIONS=//p' /etc/quorlen/quorlen-server.env 2>/dev/null)
inside grep -qs "Quorlen Server Started" /var/lib/quorlen/Quorlen/QorlnSrv.log
started=$?
check "the server headless: $server_cmd as $server_user, offscreen, its log says it started" \
  "$([ "$started" = 0 ] && grep -qx QT_QPA_PLATFORM=offscreen <<<"$server_env" &&
     [ "$server_cmd" = "/usr/lib/quorlen/QorlnSrv${options:+ $options}" ] && [ "$server_user" = quorlen ]; echo $?)" \
  "$(inside tail -3 /var/lib/quorlen/Quorlen/QorlnSrv.log 2>&1)"

for unit in VURazodiru.service quorlen-server.service; do
  exposure=$(inside systemd-analyze security --no-pager "$unit" 2>&1 | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  check "systemd-analyze security $unit: ${exposure:-none} (at most 2.0)" \
    "$([ -n "$exposure" ] && awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }'; echo $?)"
done

env_file=$(inside stat -c '%U:%G %a' /etc/quorlen/quorlen-server.env 2>&1)
env_dir=$(inside stat -c '%U:%G %a' /etc/quorlen 2>&1)
env_text=$(inside cat /etc/quorlen/quorlen-server.env 2>&1)
check "/etc/quorlen/quorlen-server.env is root's and says training mode ($env_file, folder $env_dir): $env_text" \
  "$([[ $env_file =~ ^root:root\ [0-7]?[0-7][0-5][0-5]$ ]] && [[ $env_dir =~ ^root:root\ [0-7]?[0-7][0-5][0-5]$ ]] &&
     grep -qx QUORLEN_SERVER_OPTIONS=/T <<<"$env_text"; echo $?)"

# A sale on the listener's port as root inside the container: the server asks
# the key service (through its socket) for the card-data key, and training
# mode declines an amount whose last digit is odd. Outside training mode (no
# options file) the root has no processor yet, and its link declines.
if [ "$options" = /T ]; then
  decline="Decline training transaction" approval=YTRNING
else
  decline='^"\?N' approval='^"\?N'
fi
# shellcheck disable=SC2016 # expanded by the bash inside the container
reply=$(timeout 30 nsenter -t "$leader" -a bash -c 'exec 3<>/dev/tcp/127.0.0.1/2626 &&
  printf "C1,CLERK1,1002,4111111111111111,3012,25.01,55555,1 MAIN ST,123\004" >&3 && timeout 20 cat <&3' 2>&1 | tr -d '\004\r')
check "a sale on 127.0.0.1:2626 answered: $(head -1 <<<"$reply")" "$(grep -q "$decline" <<<"$reply"; echo $?)"

# A request file dropped as the point of sale does, by a member of the group.
merchant=/var/lib/quorlen/Quorlen/Transactions/Merchant1
inside sh -c "adduser --quiet --system --no-create-home till >/dev/null && adduser --quiet till quorlen >/dev/null"
# shellcheck disable=SC2016 # expanded by the sh inside the container
inside setpriv --reuid=till --regid=quorlen --init-groups sh -c 'umask 007 &&
  printf "C1,CLERK1,1001,4111111111111111,3012,25.00,55555,1 MAIN ST,123\r\n" >"$1/SALE1.tmp" &&
  mv "$1/SALE1.tmp" "$1/SALE1.req"' sh "$merchant"
answer=
for _ in $(seq 300); do
  answer=$(inside cat "$merchant/SALE1.ans" 2>/dev/null)
  grep -q "$approval" <<<"$answer" && break
  sleep 0.1
done
check "a request file of a member answered: $(head -1 <<<"$answer" | tr -d '\r')" "$(grep -q "$approval" <<<"$answer"; echo $?)"

# Each of the key service's events once in the journal, and no runtime
# folder warning from the headless server.
journal=$(inside journalctl -q -b -u VURazodiru.service --no-pager 2>/dev/null)
events=$(grep -c 'listening on 127.0.0.1:49201' <<<"$journal")
check "the key service's start logged once in the journal ($events)" "$([ "$events" = 1 ]; echo $?)" \
  "$(tail -5 <<<"$journal")"
# The server's look at whether its key service runs is a request the service answers.
check "no refused or unfinished request in the key service's journal" \
  "$(! grep -qE 'no complete request|is unknown|refused' <<<"$journal"; echo $?)" \
  "$(grep -E 'no complete request|is unknown|refused' <<<"$journal" | head -2)"
journal=$(inside journalctl -q -b -u quorlen-server.service --no-pager 2>/dev/null)
check "no XDG_RUNTIME_DIR warning from the headless server" "$(! grep -q XDG_RUNTIME_DIR <<<"$journal"; echo $?)" \
  "$(grep XDG_RUNTIME_DIR <<<"$journal" | head -2)"

# One folder up from the key: the root is sticky, and a member cannot move
# the key service's folder aside.
root_mode=$(inside stat -c %a /var/lib/quorlen)
inside setpriv --reuid=till --regid=quorlen --init-groups mv /var/lib/quorlen/keyservice /var/lib/quorlen/.moved \
  >/dev/null 2>&1
moved=$?
check "the root is $root_mode and a member cannot move the key folder aside" \
  "$([ "$root_mode" = 3770 ] && [ "$moved" -ne 0 ] && inside test -d /var/lib/quorlen/keyservice; echo $?)"

# Remove: nothing listens on the key port any more. Purge: the options go
# with the root; installed again and the server enabled, it runs without the
# training mode of the installation before.
out=$(inside dpkg -r quorlen 2>&1)
check "dpkg -r quorlen" $? "$(tail -3 <<<"$out")"
for _ in $(seq 300); do [ "$(port_held)" = 0 ] && break; sleep 0.1; done
check "after remove nothing listens on 127.0.0.1:49201 ($(show VURazodiru.socket ActiveState))" \
  "$([ "$(port_held)" = 0 ]; echo $?)"
out=$(inside dpkg -P quorlen 2>&1)
check "dpkg -P quorlen removes /etc/quorlen/quorlen-server.env and /var/lib/quorlen" \
  "$(inside test ! -e /etc/quorlen/quorlen-server.env && inside test ! -e /var/lib/quorlen; echo $?)" "$(tail -3 <<<"$out")"
out=$(inside dpkg -i "/srv/$(basename "$deb")" 2>&1 && inside systemctl enable --now quorlen-server.service 2>&1)
check "installed again and the server enabled" $? "$(tail -3 <<<"$out")"
for _ in $(seq 600); do
  inside grep -qs "Quorlen Server Started" /var/lib/quorlen/Quorlen/QorlnSrv.log && break
  sleep 0.1
done
main=$(show quorlen-server.service MainPID)
server_cmd=$(inside cat "/proc/$main/cmdline" 2>/dev/null | tr '\0' ' ')
server_cmd=${server_cmd% }
check "the new installation's server runs without training mode: $server_cmd" \
  "$([ "$server_cmd" = /usr/lib/quorlen/QorlnSrv ] && inside test ! -e /etc/quorlen/quorlen-server.env; echo $?)"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; the container's console is in $log"
  exit 1
fi
echo "$(basename "$deb"): both units run in a booted Debian 12, every check holds"
