#!/usr/bin/env bash
# Pictures of the forms and boxes a store owner and a clerk meet, as a desktop
# shows them: on a virtual display (Xvfb) with a window manager (Openbox) that
# frames each window and draws its title bar, so a title the frame cuts shows.
# Each picture is for a person to look at; nothing is compared.
#
#   scripts/take-screenshots.sh [FOLDER]    (default build/screenshots)
#
# Needs a build folder (make build) and the packages of
# `scripts/install-deps.sh screenshots`. Not part of the test suite.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots}")"

for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh screenshots" >&2; exit 1; }
done
cmake --build "$build" --target form_gallery >/dev/null

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A display number no other server holds.
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free display number" >&2; exit 1; }

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
DISPLAY="$display" openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

rm -rf "$out"
mkdir -p "$out"
mkdir -m 0700 "$work/runtime"
DISPLAY="$display" QT_QPA_PLATFORM=xcb QUORLEN_ROOT="$work/root" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
  "$build/tests/gallery/form_gallery" "$out"
