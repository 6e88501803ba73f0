#!/usr/bin/env bash
# The Debian package of this build folder, packed into a temporary folder:
# its file list holds the programs, the units, the desktop entries and the
# maintainer scripts, and its dependencies came from the linked libraries.
# With a folder as second argument the package is left there for the tests
# that unpack it (package_root_test.sh).
#   package_test.sh <build folder> [<folder for the package>]
set -uo pipefail

build=$1
keep=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
deb=$(find "$work/out" -maxdepth 1 -name 'quorlen_*.deb' 2>/dev/null | sort | head -1)
[ -n "$deb" ] || { cat "$work/cpack.log"; echo "FAIL: no package made"; exit 1; }

contents=$(dpkg-deb -c "$deb")
for path in ./usr/lib/quorlen/QorlnSrv ./usr/lib/quorlen/Quorlen ./usr/lib/quorlen/KdrCom \
            ./usr/lib/quorlen/FennickCom ./usr/lib/quorlen/QVConvert ./usr/lib/quorlen/QVAPNotCaptured \
            ./usr/lib/quorlen/QVUpgrade ./usr/lib/quorlen/FZConfigModem ./usr/lib/quorlen/KDRConfigModem \
            ./usr/lib/quorlen/VURazodiru ./usr/lib/quorlen/RivuvirUR ./usr/lib/quorlen/libVIDere.so \
            ./usr/lib/quorlen/libQVTWLIP.so ./usr/lib/quorlen/QorlnSrvDefaults ./usr/lib/quorlen/quorlen-prepare-root \
            ./usr/bin/QorlnSrv ./usr/bin/Quorlen ./usr/bin/quorlen-setup \
            ./usr/lib/systemd/system/VURazodiru.service ./usr/lib/systemd/system/quorlen-server.service \
            ./usr/share/applications/quorlen-server.desktop ./usr/share/applications/quorlen-terminal.desktop; do
  grep -q " $path\( ->.*\)\?$" <<<"$contents" || fail "the package lacks $path"
done
grep -q '^-.* root/root .* ./usr/lib/quorlen/QorlnSrv$' <<<"$contents" || fail "the programs are not owned by root"
# The programs that may hold card data or the key (QUORLEN_CARD_DATA_PROGRAMS)
# root's and readable by root alone, lintian told why; the others as usual.
[ -n "${QUORLEN_CARD_DATA_PROGRAMS:-}" ] || fail "QUORLEN_CARD_DATA_PROGRAMS names no program"
for name in ${QUORLEN_CARD_DATA_PROGRAMS:-}; do
  grep -q "^-rwx--x--x root/root .* ./usr/lib/quorlen/$name\$" <<<"$contents" ||
    fail "the package does not give $name mode 0711, root's: $(grep "/quorlen/$name\$" <<<"$contents")"
done
grep -q '^-rwxr-xr-x root/root .* ./usr/lib/quorlen/QVUpgrade$' <<<"$contents" || fail "QVUpgrade is not 0755"
grep -q ' ./usr/share/lintian/overrides/quorlen$' <<<"$contents" || fail "the package lacks its lintian overrides"

mkdir "$work/control"
dpkg-deb -e "$deb" "$work/control"
for script in postinst prerm postrm; do
  [ -x "$work/control/$script" ] || fail "the package lacks its $script"
done
depends=$(dpkg-deb -f "$deb" Depends)
# The libraries it links and the commands its programs start.
for library in libqt6widgets6 libsqlite3 libcurl4 adduser cups-client xdg-utils iputils-ping; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# Debian's conventions that lintian checks, here too where lintian is not
# installed: a maintainer off localhost, a synopsis that does not repeat the
# name, the units only through deb-systemd-helper and deb-systemd-invoke.
maintainer=$(dpkg-deb -f "$deb" Maintainer)
grep -q '@localhost' <<<"$maintainer" && fail "the maintainer is on localhost: $maintainer"
synopsis=$(dpkg-deb -f "$deb" Description | head -1)
grep -qi '^quorlen' <<<"$synopsis" && fail "the synopsis repeats the name: $synopsis"
calls=$(grep -h 'systemctl' "$work"/control/{postinst,prerm,postrm} | grep -v '^ *#' | grep -v 'systemctl --system daemon-reload')
[ -z "$calls" ] || fail "the maintainer scripts call systemctl: $calls"

# The postinst prepares a fresh root with the script beside the programs.
grep -q 'runuser -u quorlen -- /usr/lib/quorlen/quorlen-prepare-root' "$work/control/postinst" ||
  fail "the postinst does not prepare the system root as the user quorlen"

# Remove and purge, run as dpkg runs them, in a mount namespace of their own
# whose /etc and /var/lib are empty folders (needs root and unshare; the
# machine's own are never touched): remove stops and masks the key service's
# socket unit too; purge forgets all three units and removes the root and
# the headless server's options, so a later installation starts from its own
# set-up (never in an earlier one's training mode).
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
  mkdir "$work/bin"
  for helper in deb-systemd-helper deb-systemd-invoke; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$helper" "$work/calls" >"$work/bin/$helper"
    chmod +x "$work/bin/$helper"
  done
  # shellcheck disable=SC2016 # expanded by the sh of the namespace
  left=$(PATH="$work/bin:$PATH" unshare -m --propagation private sh -c '
    mount -t tmpfs tmpfs /etc && mount -t tmpfs tmpfs /var/lib || exit 9
    mkdir -p /etc/quorlen /var/lib/quorlen/keyservice &&
      echo QUORLEN_SERVER_OPTIONS=/T >/etc/quorlen/quorlen-server.env || exit 9
    sh "$1/prerm" remove && sh "$1/postrm" remove && sh "$1/postrm" purge || exit 8
    find /etc /var/lib -mindepth 1' sh "$work/control" 2>&1)
  [ -z "$left" ] || fail "left after purge (or the scripts failed): $left"
  calls=$(cat "$work/calls" 2>/dev/null)
  grep -q 'deb-systemd-helper mask .*VURazodiru.socket' <<<"$calls" || fail "remove leaves the socket unit: $calls"
  grep -q 'deb-systemd-helper purge .*VURazodiru.socket' <<<"$calls" || fail "purge keeps the socket unit: $calls"
else
  echo "the maintainer scripts not run: needs root and unshare"
fi
# A remove on a running system stops the socket unit with the service.
grep -q 'deb-systemd-invoke stop .*VURazodiru.socket' "$work/control/prerm" ||
  fail "the prerm does not stop the key service's socket unit"

[ "$failures" -eq 0 ] || exit 1
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  rm -f "$keep"/quorlen_*.deb
  cp "$deb" "$keep/"
fi
echo "$(basename "$deb"): $(grep -c . <<<"$contents") entries; Depends: $depends"
