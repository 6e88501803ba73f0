#!/usr/bin/env bash
# lintian on the package of this build: no error and no warning. Skipped (77)
# where lintian is not installed.
#   package_lintian_test.sh <folder with the package>
set -uo pipefail

deb=$(find "$1" -maxdepth 1 -name 'quorlen_*.deb' 2>/dev/null | sort | head -1)
[ -n "$deb" ] || { echo "FAIL: no package in $1"; exit 1; }
if ! command -v lintian >/dev/null; then
  echo "SKIP: lintian is not installed"
  exit 77
fi
out=$(lintian --fail-on none --tag-display-limit 0 "$deb" 2>&1)
echo "$out"
if grep -q '^[EW]: ' <<<"$out"; then
  echo "FAIL: lintian reports errors or warnings"
  exit 1
fi
