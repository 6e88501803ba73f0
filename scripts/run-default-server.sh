#!/bin/sh
# Runs the processing server on the embedded default installation: prepares a
# system root with one merchant when it has no installation yet, registers the
# local servers KdrCom and FennickCom, starts the key
# service and then QorlnSrv in training mode (no processor is contacted).
# With --sim it runs in a root of its own with EFSNet as the credit-card
# processor instead, not in training mode: it starts the simulated EFSNet
# service (tests/peers/efsnet_service.py, with the peers' test certificates)
# on a free loopback port, and the installation's "Concord.ini" names that
# service and trusts the test CA.
# Ctrl-C ends the server the orderly way and stops the key service (and the
# simulated service).
#
#   scripts/run-default-server.sh [--sim] [BUILD_DIR]
set -eu

SIM=
if [ "${1:-}" = "--sim" ]; then
  SIM=1
  shift
fi
BUILD_DIR=${1:-build}
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "$SIM" ]; then
  : "${QUORLEN_ROOT:=$BUILD_DIR/sim-root}"
else
  : "${QUORLEN_ROOT:=$BUILD_DIR/demo-root}"
fi
: "${QUORLEN_IPPORT:=2626}"
export QUORLEN_ROOT
mkdir -p "$QUORLEN_ROOT"

SHELL_DIR=$BUILD_DIR/server/shell
KEY_SERVICE=$BUILD_DIR/tools/keyservice/VURazodiru

KEY_PID=
SERVICE_PID=
cleanup() {
  if [ -n "$KEY_PID" ]; then kill "$KEY_PID" 2>/dev/null || true; fi
  if [ -n "$SERVICE_PID" ]; then kill "$SERVICE_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT INT TERM

MODE="training mode"
SERVER_ARGS=/T
if [ -n "$SIM" ]; then
  PEERS=$SOURCE_DIR/tests/peers
  SERVICE_DIR=$QUORLEN_ROOT/efsnet-service
  mkdir -p "$SERVICE_DIR"
  rm -f "$SERVICE_DIR/port"
  python3 "$PEERS/efsnet_service.py" --cert "$PEERS/tls/host.pem" --key "$PEERS/tls/host.key" \
    --port-file "$SERVICE_DIR/port" --record "$SERVICE_DIR/record.xml" >"$SERVICE_DIR/service.out" 2>&1 &
  SERVICE_PID=$!
  # The service writes its port once it listens.
  tries=0
  while [ ! -s "$SERVICE_DIR/port" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$SERVICE_PID" 2>/dev/null; then
      echo "The simulated EFSNet service did not start; see $SERVICE_DIR/service.out" >&2
      exit 1
    fi
    sleep 0.1
  done
  SERVICE_URL="https://localhost:$(cat "$SERVICE_DIR/port")/efsnet.asmx?WSDL"
  "$SHELL_DIR/QorlnSrvDefaults" --port "$QUORLEN_IPPORT" --efsnet "$SERVICE_URL" --ca-bundle "$PEERS/tls/ca.pem"
  MODE="EFSNet at the simulated service $SERVICE_URL"
  SERVER_ARGS=
else
  "$SHELL_DIR/QorlnSrvDefaults" --port "$QUORLEN_IPPORT"
fi
# The server creates the processors' objects through the local-server
# layer, which starts the program registered for their classes on demand.
"$BUILD_DIR/KDRCom/KdrCom" /RegServer
"$BUILD_DIR/FZCom/FennickCom" /RegServer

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

"$KEY_SERVICE" --foreground >"$QUORLEN_ROOT/keyservice.out" 2>&1 &
KEY_PID=$!
# The server checks for the key service once at start-up; give it its moment.
sleep 1

PORT=$(sed -n 's/^IPPORT=//p' "$QUORLEN_ROOT/Quorlen/QorlnSrv.ini" | tr -d '\r')
cat <<INFO

Quorlen Server ($MODE) on the system root $QUORLEN_ROOT
  Request files: drop them into $QUORLEN_ROOT/Quorlen/Transactions/Merchant1
                 (".req" comma-separated, ".QVR" XML, ".inp" fixed records);
                 the answer appears beside them (".ans", ".QVA", ".out").
  TCP requests:  127.0.0.1 port $PORT, one request ended by EOT (0x04).
  Log file:      $QUORLEN_ROOT/Quorlen/QorlnSrv.log
  Stop:          Ctrl-C here, or "$SHELL_DIR/QorlnSrv /SHUTDOWN" with the same QUORLEN_ROOT.
INFO
if [ -n "$SIM" ]; then
  echo "  Calls seen:    $SERVICE_DIR/record.xml (the simulated service approves every call)"
fi
echo

# shellcheck disable=SC2086 # no argument at all outside training mode
"$SHELL_DIR/QorlnSrv" $SERVER_ARGS
