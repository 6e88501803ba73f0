#!/usr/bin/env bash
# Installs every Debian package that building and testing Quorlen needs.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  libgtest-dev libgmock-dev
  libsqlite3-dev sqlite3
  qt6-base-dev libgl-dev
  libpugixml-dev
  libcurl4-openssl-dev
  nettle-dev
  libasio-dev libssl-dev
  libfmt-dev
  cups-client
  fonts-liberation2
  python3
  file
  poppler-utils
  iproute2
  clang libclang-rt-14-dev
)

# `install-deps.sh screenshots`: also what scripts/take-screenshots.sh needs
# (a virtual display and a window manager); not needed to build or test.
if [ "${1:-}" = screenshots ]; then
  packages+=(xvfb openbox)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq >/dev/null
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
