#!/bin/sh
# Runs the processing server on the embedded default installation: prepares a
# system root with one merchant when it has no installation yet, starts the key
# service and then QorlnSrv in training mode (no processor is contacted).
# Ctrl-C ends the server the orderly way and stops the key service.
#
#   scripts/run-default-server.sh [BUILD_DIR]
set -eu

BUILD_DIR=${1:-build}
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
: "${QUORLEN_ROOT:=$BUILD_DIR/demo-root}"
: "${QUORLEN_IPPORT:=2626}"
export QUORLEN_ROOT
mkdir -p "$QUORLEN_ROOT"

SHELL_DIR=$BUILD_DIR/server/shell
KEY_SERVICE=$BUILD_DIR/tools/keyservice/VURazodiru

"$SHELL_DIR/QorlnSrvDefaults" --port "$QUORLEN_IPPORT"

# Without a display the server runs headless; its message boxes go to the terminal.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
# Outside a desktop session (a container, a plain ssh log-in) there is no
# runtime folder; Qt wants one of the user's own and warns without it.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$QUORLEN_ROOT/run/desktop
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 0700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
fi

KEY_PID=
cleanup() {
  if [ -n "$KEY_PID" ]; then kill "$KEY_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT INT TERM

"$KEY_SERVICE" --foreground >"$QUORLEN_ROOT/keyservice.out" 2>&1 &
KEY_PID=$!
# The server checks for the key service once at start-up; give it its moment.
sleep 1

PORT=$(sed -n 's/^IPPORT=//p' "$QUORLEN_ROOT/Quorlen/QorlnSrv.ini" | tr -d '\r')
cat <<INFO

Quorlen Server (training mode) on the system root $QUORLEN_ROOT
  Request files: drop them into $QUORLEN_ROOT/Quorlen/Transactions/Merchant1
                 (".req" comma-separated, ".QVR" XML, ".inp" fixed records);
                 the answer appears beside them (".ans", ".QVA", ".out").
  TCP requests:  127.0.0.1 port $PORT, one request ended by EOT (0x04).
  Log file:      $QUORLEN_ROOT/Quorlen/QorlnSrv.log
  Stop:          Ctrl-C here, or "$SHELL_DIR/QorlnSrv /SHUTDOWN" with the same QUORLEN_ROOT.

INFO

"$SHELL_DIR/QorlnSrv" /T
