#!/usr/bin/env bash
# The administrator's guide's backup and restore against the package: every
# systemctl line of its section names units the package installs, and each
# line that stops or starts the key service's units takes its socket unit
# with them (a request for the key in the middle of a restore would start
# the key service on a half-restored folder). A booted systemd is not needed.
#   package_guide_units_test.sh <folder with the package> <administrator-guide.md>
set -uo pipefail

deb=$(find "$1" -maxdepth 1 -name 'quorlen_*.deb' 2>/dev/null | sort | head -1)
[ -n "$deb" ] || { echo "FAIL: no package in $1"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=package_run_helpers.sh
. "$(dirname "$0")/package_run_helpers.sh"
dpkg-deb -x "$deb" "$work/pkg" || { echo "FAIL: dpkg-deb"; exit 1; }
units=$work/pkg/usr/lib/systemd/system

# The section's systemctl commands, one per line, without sudo.
commands=$(awk '/^## /{in_section = ($0 == "## Backing up and restoring")} in_section && /^```/{block = !block; next}
                in_section && block' "$2" | grep -o 'systemctl [a-z-]*\( [^&]*\)\?' | sed 's/ *$//')
[ -n "$commands" ] || fail "the guide's section has no systemctl command"
stops=0 starts=0
while read -r _ verb rest; do
  names=()
  for word in $rest; do
    case $word in -*) continue ;; esac
    names+=("$word")
    [ -f "$units/$word" ] || fail "systemctl $verb names $word, which the package does not install"
  done
  case $verb in
    stop)
      stops=$((stops + 1))
      for unit in VURazodiru.socket VURazodiru.service quorlen-server.service; do
        [[ " ${names[*]} " == *" $unit "* ]] || fail "a stop leaves $unit running: systemctl $verb $rest"
      done ;;
    start)
      starts=$((starts + 1))
      if [[ " ${names[*]} " == *" VURazodiru.service "* ]] && [[ " ${names[*]} " != *" VURazodiru.socket "* ]]; then
        fail "a start of the key service leaves its socket stopped: systemctl $verb $rest"
      fi ;;
  esac
done <<<"$commands"
[ "$stops" -eq 2 ] || fail "the backup and the restore each stop the units first ($stops stops)"
[ "$starts" -ge 2 ] || fail "the backup and the restore each start the units again ($starts starts)"
[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$deb"): the guide's backup and restore name the package's units, the socket with the key service"
