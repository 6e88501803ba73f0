#!/usr/bin/env bash
# Installs every Debian package that building and testing Quorlen needs.
# Safe to run again: packages already present are left alone. It needs
# nothing but bash and apt; `make`, which runs it, comes with build-essential,
# so a machine without make runs this script first (or
# `sudo apt-get install make`).
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  libgtest-dev libgmock-dev
  libsqlite3-dev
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
  clang libclang-rt-14-dev
  # What the programs start: the IP link's way back from the modem waits for
  # the host to answer a ping (make run-sim LINK=ip), documents and updates
  # open with xdg-open.
  iputils-ping xdg-utils
  # The tests' own tools: the simulated hosts' certificates, the check of
  # every shell script of the tree, and the virtual display whose end the
  # server's stop tests take away under a sale.
  openssl shellcheck xvfb
  # A desktop on that display for the test of the server's window and tray
  # while a call is out: a window manager, a tray to hold the icon, and the
  # tools that click it and look at the windows.
  openbox trayer xdotool x11-utils
)

# `install-deps.sh screenshots`: also what scripts/take-screenshots.sh needs
# (a window manager on the virtual display); not needed to build or test.
if [ "${1:-}" = screenshots ]; then
  packages+=(openbox)
fi
# `install-deps.sh load`: also stress-ng, which keeps every core busy while
# the suite runs beside it (docs/development.md, The tests); not needed to
# build or test.
if [ "${1:-}" = load ]; then
  packages+=(stress-ng)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# sudo starts apt-get with a clean environment: the front end is given on
# its command line, so no question stops the installation.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
[ "$(id -u)" -ne 0 ] && apt=(sudo "${apt[@]}")
"${apt[@]}" update -qq >/dev/null
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
