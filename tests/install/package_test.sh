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

[ "$failures" -eq 0 ] || exit 1
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  rm -f "$keep"/quorlen_*.deb
  cp "$deb" "$keep/"
fi
echo "$(basename "$deb"): $(grep -c . <<<"$contents") entries; Depends: $depends"
