#!/usr/bin/env bash
# The installation (`cmake --install`) into a temporary prefix: every program
# in the one program folder with the libraries it loads and the key service
# beside it, the user-facing programs linked from bin/, the units and desktop
# entries in place, and each program starting from there: the dynamic loader
# finds every library, and the programs with a switch that only reports run it.
#   install_test.sh <build folder>
set -uo pipefail

build=$1
work=$(mktemp -d)
service_pid=
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix=$work/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
programs=$prefix/lib/quorlen

for name in QorlnSrv Quorlen KdrCom FennickCom QVConvert QVAPNotCaptured QVUpgrade FZConfigModem KDRConfigModem \
            VURazodiru RivuvirUR QorlnSrvDefaults libVIDere.so libQVTWLIP.so; do
  file=$programs/$name
  if [ ! -f "$file" ] || [ -L "$file" ]; then fail "$name is not a file in lib/quorlen"; continue; fi
  case $name in lib*) ;; *) [ -x "$file" ] || fail "$name is not executable" ;; esac
  missing=$(ldd "$file" 2>&1 | grep -i 'not found')
  [ -z "$missing" ] || fail "$name: libraries not found: $missing"
done
# The programs that may hold card data or the key (QUORLEN_CARD_DATA_PROGRAMS,
# their table's rows) are executable by all and readable by their owner
# alone, so that the kernel marks each process of them undumpable from its
# exec; the others, and the libraries, keep the usual modes. Installed as
# root, all are root's. Each still starts for another user (below).
[ -n "${QUORLEN_CARD_DATA_PROGRAMS:-}" ] || fail "QUORLEN_CARD_DATA_PROGRAMS names no program"
for name in QorlnSrv Quorlen KdrCom FennickCom QVConvert QVAPNotCaptured QVUpgrade FZConfigModem KDRConfigModem \
            VURazodiru RivuvirUR QorlnSrvDefaults libVIDere.so libQVTWLIP.so; do
  case " ${QUORLEN_CARD_DATA_PROGRAMS:-} " in
    *" $name "*) want=711 ;;
    *) [[ $name == lib* ]] && want=644 || want=755 ;;
  esac
  mode=$(stat -c %a "$programs/$name" 2>/dev/null)
  [ "$mode" = "$want" ] || fail "lib/quorlen/$name has mode $mode, not $want"
  if [ "$(id -u)" -eq 0 ] && [ "$(stat -c %u "$programs/$name")" != 0 ]; then fail "lib/quorlen/$name is not root's"; fi
done

# Nothing of the build tree or the tests comes along.
extra=$(find "$programs" -mindepth 1 -maxdepth 1 -printf '%f\n' | grep -vxE 'QorlnSrv|Quorlen|KdrCom|FennickCom|QVConvert|QVAPNotCaptured|QVUpgrade|FZConfigModem|KDRConfigModem|VURazodiru|RivuvirUR|QorlnSrvDefaults|quorlen-prepare-root|quorlen-desktop-start|libVIDere\.so|libQVTWLIP\.so')
[ -x "$programs/quorlen-prepare-root" ] || fail "quorlen-prepare-root is not an executable script in lib/quorlen"
[ -x "$programs/quorlen-desktop-start" ] || fail "quorlen-desktop-start is not an executable script in lib/quorlen"
[ -z "$extra" ] || fail "unexpected files in lib/quorlen: $extra"

for name in QorlnSrv Quorlen QVConvert QVAPNotCaptured QVUpgrade FZConfigModem KDRConfigModem; do
  link=$prefix/bin/$name
  if ! [ -L "$link" ] || [ "$(readlink -f "$link")" != "$(readlink -f "$programs/$name")" ]; then
    fail "bin/$name does not link to lib/quorlen/$name"
  fi
done
if ! [ -L "$prefix/bin/quorlen-setup" ] ||
  [ "$(readlink -f "$prefix/bin/quorlen-setup")" != "$(readlink -f "$programs/QorlnSrvDefaults")" ]; then
  fail "bin/quorlen-setup does not link to lib/quorlen/QorlnSrvDefaults"
fi

for file in lib/systemd/system/VURazodiru.service lib/systemd/system/quorlen-server.service \
            share/applications/quorlen-server.desktop share/applications/quorlen-terminal.desktop \
            lib/environment.d/60-quorlen.conf share/icons/hicolor/scalable/apps/quorlen-server.svg share/icons/hicolor/scalable/apps/quorlen-terminal.svg; do
  [ -s "$prefix/$file" ] || fail "$file missing"
done
# A manual page for each program a user or the units start, the copyright
# file and the changelog, compressed as Debian keeps them.
for page in man1/QorlnSrv.1 man1/Quorlen.1 man1/QVConvert.1 man1/QVAPNotCaptured.1 man1/QVUpgrade.1 \
            man1/FZConfigModem.1 man1/KDRConfigModem.1 man1/quorlen-setup.1 man8/KdrCom.8 man8/FennickCom.8 \
            man8/VURazodiru.8 man8/RivuvirUR.8; do
  gzip -t "$prefix/share/man/$page.gz" 2>/dev/null || fail "the manual page $page is missing"
done
gzip -t "$prefix/share/doc/quorlen/changelog.gz" 2>/dev/null || fail "the changelog is missing"
[ -s "$prefix/share/doc/quorlen/copyright" ] || fail "the copyright file is missing"
# The units and desktop entries name the programs where the package puts them.
for file in "$prefix"/lib/systemd/system/*.service "$prefix"/share/applications/*.desktop; do
  while read -r exec; do
    [ -f "$prefix/${exec#/usr/}" ] || fail "$(basename "$file") starts $exec, which the installation lacks"
  done < <(grep -E '^Exec(Start)?=' "$file" | grep -o '/usr/lib/quorlen/[^ ]*')
done

# The units pass systemd's own check where it is there (any complaint fails),
# their programs looked up in the installation instead of /usr.
if command -v systemd-analyze >/dev/null; then
  mkdir -p "$work/units"
  for unit in "$prefix"/lib/systemd/system/*.service "$prefix"/lib/systemd/system/*.socket; do
    sed "s|/usr/lib/quorlen/|$programs/|g" "$unit" >"$work/units/$(basename "$unit")"
  done
  said=$(cd "$work/units" && systemd-analyze verify --man=no ./*.service ./*.socket 2>&1) || fail "systemd-analyze verify: $said"
  [ -z "$said" ] || fail "systemd-analyze verify: $said"
fi

# The switches that only report, run from the installed folder (through the
# link in bin/ for the server, as a user starts it).
export QUORLEN_ROOT=$work/root QT_QPA_PLATFORM=offscreen
mkdir -p "$QUORLEN_ROOT"
expect_output() {  # <expected status> <text in the output> <program> [arguments...]
  local status=$1 text=$2
  shift 2
  local out
  out=$(timeout 20 "$@" 2>&1)
  local code=$?
  [ "$code" -eq "$status" ] || fail "$* ended with status $code, not $status: $out"
  grep -q -- "$text" <<<"$out" || fail "$* did not say \"$text\": $out"
}
expect_output 0 "/DECRYPT" "$prefix/bin/QorlnSrv" --help
expect_output 0 "usage: VURazodiru" "$programs/VURazodiru" --help
expect_output 0 "--ca-bundle FILE" "$prefix/bin/quorlen-setup" --help
# An invalid wait limit: it reports and ends before it waits or starts anything.
expect_output 2 "Invalid wait limit: --limit-ms=none" "$programs/RivuvirUR" --limit-ms=none

# A program only root may read still runs for another user (nobody): the
# loader needs no read of it.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  chmod 0711 "$work"
  out=$(setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$programs/VURazodiru" --help 2>&1) ||
    fail "the key service does not start for another user: $out"
  grep -q "usage: VURazodiru" <<<"$out" || fail "the key service's --help for another user: $out"
fi

# The key service runs from the program folder and holds its key in the root.
out=$(timeout 20 "$programs/VURazodiru" --daemon --address 127.0.0.1 --port 0 --port-file "$work/port" 2>&1)
service_pid=$(sed -n 's/.*process \([0-9]*\).*/\1/p' <<<"$out")
if [ -z "$service_pid" ] || [ ! -s "$work/port" ]; then
  fail "the installed key service did not start: $out"
else
  [ -e "$QUORLEN_ROOT/run" ] || fail "the key service made no lock below the system root"
fi

[ "$failures" -eq 0 ] || exit 1
echo "installed into $prefix and started from there"
