#!/usr/bin/env bash
# The Debian package on a machine without a booted system: unpacked
# (dpkg-deb -x) into a temporary folder, the postinst's preparation of a fresh
# system root run against a temporary root with the unpacked programs, the
# key service and the headless server started with their units' command lines
# and environment (the package's paths moved into the temporary folders), and
# one request of each format answered in training mode (/T, as quorlen-setup
# --training on gives the unit).
#   package_root_test.sh <folder with the package> <tests/peers folder>
set -uo pipefail

deb=$(find "$1" -maxdepth 1 -name 'quorlen_*.deb' 2>/dev/null | sort | head -1)
[ -n "$deb" ] || { echo "FAIL: no package in $1"; exit 1; }
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=package_run_helpers.sh
. "$(dirname "$0")/package_run_helpers.sh"

pkg=$work/pkg
root=$work/root
if ! dpkg-deb -x "$deb" "$pkg" || ! dpkg-deb -e "$deb" "$work/control"; then
  echo "FAIL: dpkg-deb"
  exit 1
fi
# What a path of the package is in the temporary folders.
moved() { sed -e "s|/var/lib/quorlen|$root|g" -e "s|/usr/|$pkg/usr/|g" -e "s|/etc/quorlen/|$work/etc-quorlen/|g" <<<"$1"; }

# The postinst's folders, then its preparation (there as the user quorlen).
mkdir -p "$root/run" "$root/etc"
# shellcheck disable=SC2016 # "$root" is the postinst's text, matched as it stands
prepare=$(sed -n 's|.*runuser -u quorlen -- \(/usr/lib/quorlen/[^ ]*\) "$root".*|\1|p' "$work/control/postinst")
[ -n "$prepare" ] || { echo "FAIL: the postinst prepares no root"; exit 1; }
out=$("$(moved "$prepare")" "$root" 2>&1) || fail "the preparation failed: $out"
grep -q "Prepared the default installation" <<<"$out" || fail "the preparation did not prepare the root: $out"
[ "$(sed -n 's/^IPPORT=//p' "$root/Quorlen/QorlnSrv.ini" | tr -d '\r')" = 2626 ] || fail "the listener's port is not 2626"
# The headless server's options are root's, never among the group's files.
[ ! -e "$root/etc/quorlen-server.env" ] || fail "the preparation wrote the server's options into the root"
grep -rqs "$pkg/usr/lib/quorlen/KdrCom" "$root/registry" || fail "KdrCom is not registered"
grep -rqs "$pkg/usr/lib/quorlen/FennickCom" "$root/registry" || fail "FennickCom is not registered"
# A second run (an upgrade) leaves a root with settings as it is.
before=$(cd "$root" && find . -type f -exec md5sum {} + | sort)
out=$("$(moved "$prepare")" "$root" 2>&1) || fail "the second preparation failed: $out"
grep -q "left as it is" <<<"$out" || fail "the second preparation did not leave the root: $out"
[ "$(cd "$root" && find . -type f -exec md5sum {} + | sort)" = "$before" ] || fail "the second preparation changed the root"

# Set by reserve_port.
port='' key_port=''
reserve_port port
reserve_port key_port
# The operator's set-up program, through its link: training on, a port of the test's own.
# Its training mode is the unit's option, in root's /etc/quorlen (here moved
# into the test's folder).
options=$(moved /etc/quorlen/quorlen-server.env)
out=$(QUORLEN_ROOT=$root QUORLEN_SERVER_OPTIONS_FILE=$options "$pkg/usr/bin/quorlen-setup" --training on --port "$port" 2>&1) ||
  fail "quorlen-setup failed: $out"
grep -qx 'QUORLEN_SERVER_OPTIONS=/T' "$options" || fail "quorlen-setup did not turn training on"
grep -qx 'EnvironmentFile=-/etc/quorlen/quorlen-server.env' "$pkg/usr/lib/systemd/system/quorlen-server.service" ||
  fail "the server's unit reads its options elsewhere than root's /etc/quorlen"

# unit_start UNIT OUTPUT: starts the unit's ExecStart as systemd would: a
# clean environment with its Environment= and EnvironmentFile= values, and
# $NAME words replaced by their values split at blanks. The test's own
# additions: the key service's port and the audit file.
unit_start() {
  local unit=$pkg/usr/lib/systemd/system/$1
  local -a environment=(PATH=/usr/bin:/bin HOME="$root" QUORLEN_KEY_SERVICE_PORT="$key_port"
                        QUORLEN_EVENTLOG_FILE="$work/events.log")
  local line file word name value
  while IFS= read -r line; do
    for word in $(moved "${line#Environment=}"); do environment+=("$word"); done
  done < <(grep '^Environment=' "$unit")
  declare -A values=()
  while IFS= read -r line; do
    file=$(moved "${line#EnvironmentFile=-}")
    [ -f "$file" ] || continue
    while IFS='=' read -r name value; do
      case $name in ''|\#*) continue ;; esac
      environment+=("$name=$value")
      values[$name]=$value
    done <"$file"
  done < <(grep '^EnvironmentFile=' "$unit")
  local -a command=()
  for word in $(moved "$(sed -n 's/^ExecStart=//p' "$unit")"); do
    if [[ $word =~ ^\$([A-Za-z_][A-Za-z0-9_]*)$ ]]; then
      for value in ${values[${BASH_REMATCH[1]}]:-}; do command+=("$value"); done
    else
      command+=("$word")
    fi
  done
  echo "${command[*]}" >"$2.command"
  env -i "${environment[@]}" "${command[@]}" >"$2" 2>&1 &
  pids+=($!)
}


unit_start VURazodiru.service "$work/keyservice.out"
wait_for "$work/keyservice.out" "listening on port" || fail "the key service did not start: $(cat "$work/keyservice.out")"
# An environment file a member of the group leaves in the root (an older
# installation's place) is not the unit's: its options and its library go
# nowhere.
printf 'QUORLEN_SERVER_OPTIONS=/MEMBER\nLD_PRELOAD=%s\n' "$work/member.so" >"$root/etc/quorlen-server.env"
unit_start quorlen-server.service "$work/server.out"
grep -q "QorlnSrv /T$" "$work/server.out.command" || fail "the server's command is not in training mode: $(cat "$work/server.out.command")"
! grep -q "member.so" "$work/server.out" || fail "the server read the member's environment: $(cat "$work/server.out")"
if ! wait_for "$root/Quorlen/QorlnSrv.log" "Quorlen Server Started"; then
  fail "the server did not start: $(cat "$work/server.out")"
  exit 1
fi

merchant=$root/Quorlen/Transactions/Merchant1
# request NAME.EXT ANSWER TEXT: the request on standard input written and
# renamed into the merchant's folder as the point of sale does, and its answer.
request() {
  cat >"$merchant/$1.tmp"
  mv "$merchant/$1.tmp" "$merchant/$1"
  wait_for "$merchant/$2" "$3" || fail "$1: no answer $2 with \"$3\": $(cat "$merchant/$2" 2>&1)"
}
printf 'C1,CLERK1,1001,4111111111111111,3012,25.00,55555,1 MAIN ST,123\r\n' | request SALE1.req SALE1.ans '"YTRNING"'
printf '%s' '<?xml version="1.0"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE>' \
  '<CLERK>CLERK1</CLERK><RECEIPT>1003</RECEIPT><ACCOUNT>4111111111111111</ACCOUNT><EXPIRATION>3012</EXPIRATION>' \
  '<AMOUNT>25.00</AMOUNT><ZIP>55555</ZIP></TRANSACTION></QVTRANSACTION>' |
  request SALE2.QVR SALE2.QVA '<RESULT_APPROVALCODE>TRNING</RESULT_APPROVALCODE>'
printf '%36s%-20s%-4s%-2s%1s%-9s%88s%-9s%-20s%-9s%53s%-4s%1s\r\n' \
  '' 4111111111111111 1230 01 '' 25.00 '' 55555 '1 MAIN ST' 1004 '' 123 '' | request SALE3.inp SALE3.out 'CAPTURED'

reply=$(exec 3<>"/dev/tcp/127.0.0.1/$port" &&
        printf 'C1,CLERK1,1002,4111111111111111,3012,25.01,55555,1 MAIN ST,123\004' >&3 && timeout 20 cat <&3)
grep -q "Decline training transaction" <<<"$reply" || fail "TCP: the reply is not the training decline: $reply"

[ "$failures" -eq 0 ] || { cat "$work/server.out"; exit 1; }
echo "$(basename "$deb"): root prepared, key service and server started as their units, four formats answered"
